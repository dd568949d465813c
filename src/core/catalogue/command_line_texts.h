// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace vorlix {

// Words of the command line that no message box has. These texts are new, so
// the English set holds real English.
enum class CommandLineText {
    Replaced,              // an existing condition file was replaced
    Kept,                  // an existing condition file was kept, not replaced
    StandardInputCutFile,  // '-' given as a cutting-condition file
    StandardInputCalFile,  // '-' given as the calculation file
    RegisteredEarlier,     // a batch's second file for one destination, refused
    ForeignLink,           // a link inside the folder that belongs to another user, refused
    FolderIsALink,         // before the real folder a link inside NTBL led the file to
    IgnoredSetting,        // before a setting of the history that was not understood
    Bytes,                 // after the size of a version in the history's listing
    Restored,              // what replaced a version that a restore replaced
    UnreadableRecord,      // a version of the history whose record cannot be read
};

// The text of `text` in `lang`.
std::string_view commandLineText(Language lang, CommandLineText text) noexcept;

// The text of message `id` as the command line prints it: the catalogue's,
// except that where the English set holds only "" a real English text
// stands (a cron mail must say what went wrong). The window keeps the
// catalogue's set.
std::string_view commandLineMessage(Language lang, MessageId id) noexcept;

// Question `id` (2201 or 2202) with `fileName` in place of its "%s", from
// the command line's texts.
std::string formatCommandLineQuestion(Language lang, MessageId id, std::string_view fileName);

// The last line of a batch: how many files were registered, kept and failed.
std::string batchSummaryText(Language lang, std::size_t registered, std::size_t kept, std::size_t failed);

}  // namespace vorlix
