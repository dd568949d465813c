// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace vorlix {

// What the window's boxes and menu add beneath the catalogue's texts: where
// a file goes, what was done, what cannot be undone. These texts are new, so
// the English set holds real English.

// "登録先: PATH": the condition file a question or a box is about.
std::string destinationLine(Language lang, std::string_view path);

// Why the file a replacement puts aside will not be kept.
enum class UndoBlocker { TooLarge, Unreadable, HistoryUnusable };
// The line of the overwrite question that says the replacement cannot be undone.
std::string cannotBeUndoneLine(Language lang, UndoBlocker why);

// What a registration did to its destination, with the destination's path.
enum class WrittenAs { Created, ReplacedAndKept, ReplacedNotKept, Replaced };
// `version` is the kept version's number with ReplacedAndKept (1 the newest).
std::string writtenLine(Language lang, WrittenAs as, int version, std::string_view path);
// "書き込み: 12 セクション、44 レコード".
std::string writtenCountsLine(Language lang, std::uint64_t sections, std::uint64_t records);

// How a program tried on a file did not open it.
enum class LaunchEnd { NotStarted, ExitStatus, Signal };
// The heading of the list of programs tried.
std::string_view programsTriedHeading(Language lang) noexcept;
// "PROGRAM: REASON", `number` the status or the signal, `message` the system's
// words when it did not start (may be empty).
std::string programTriedLine(Language lang, std::string_view program, LaunchEnd end, int number,
                             std::string_view message);

// The box after a registration stopped while it ran: nothing was replaced.
std::string_view stoppedText(Language lang) noexcept;

// The progress dialog's label while the condition file is written, after
// the reading: `written` bytes in megabytes with one decimal.
std::string writingLabel(Language lang, std::uint64_t written);

// A local time of nanoseconds since 1970: "22:37:17", or with `withDate`
// "2027-01-03 22:37:17".
std::string localTimeText(std::int64_t timeNs, bool withDate);
// The undo item naming the version it puts back: 103 and "(22:37:17 の版)".
std::string undoItemText(Language lang, std::int64_t versionTimeNs);
// The item that puts back what the undo replaced.
std::string redoItemText(Language lang, std::int64_t versionTimeNs);
// "版: 2027-01-03 22:37:17 (1234 バイト)": the version a restore puts back.
std::string versionLine(Language lang, std::int64_t timeNs, std::uint64_t size);

// The hint of a folder that is COND itself or holds it only deeper.
std::string condHintLine(Language lang, std::string_view folder);

}  // namespace vorlix
