// SPDX-License-Identifier: MIT
#include "catalogue/dialog_texts.h"

#include <ctime>

namespace vorlix {
namespace {

// Builds the lines that the window's boxes, menu and progress label show besides the catalogue's
// texts. Each function takes the language and plain values and returns a finished line in that
// language, without a line break at the end; the small helpers here supply the language test,
// English plurals and two-digit numbers. The lines that name a version get their time from
// localTimeText, which depends on the time zone of the process. The undo item alone takes its
// wording from the catalogue.
bool japanese(Language lang) noexcept { return lang == Language::Japanese; }

// Just the number 1 takes the singular, so 0 gives "0 sections". The Japanese lines do not use
// this, as their counting words do not change.
std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Two digits, zero-padded: 7 is "07".
std::string two(int n) {
    // Holds for 0 to 99, which covers the clock, month and day values passed in; with 100 the
    // first character would be past '9'.
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

}  // namespace

std::string destinationLine(Language lang, std::string_view path) {
    // The path is made a string first because a character pointer and a view cannot be joined with
    // +.
    return (japanese(lang) ? "登録先: " : "Destination: ") + std::string(path);
}

std::string cannotBeUndoneLine(Language lang, UndoBlocker why) {
    if (japanese(lang)) {
        const std::string head = "この置き換えは元に戻せません: ";
        switch (why) {
        case UndoBlocker::TooLarge:
            return head + "現在のファイルは履歴の上限より大きいため、履歴に残せません。";
        case UndoBlocker::Unreadable: return head + "現在のファイルを読めないため、履歴に残せません。";
        case UndoBlocker::HistoryUnusable: return head + "加工条件ファイルの履歴フォルダを使用できません。";
        }
    }
    const std::string head = "This replacement cannot be undone: ";
    switch (why) {
    case UndoBlocker::TooLarge:
        return head + "the existing file is larger than the history's limit, so it cannot be kept.";
    case UndoBlocker::Unreadable: return head + "the existing file cannot be read, so it cannot be kept.";
    case UndoBlocker::HistoryUnusable: return head + "the history folder of condition files cannot be used.";
    }
    // Each of the three reasons has returned by now in either language; a value outside them gives
    // the English opening words alone.
    return head;
}

std::string writtenLine(Language lang, WrittenAs as, int version, std::string_view path) {
    std::string what;
    // Used just for a file that was replaced and kept: version 1 gives "Replaced (kept as version
    // 1): PATH". In the other cases `version` has no effect, so the caller may pass any number.
    const std::string n = std::to_string(version);
    switch (as) {
    case WrittenAs::Created: what = japanese(lang) ? "作成しました" : "Created"; break;
    case WrittenAs::ReplacedAndKept:
        what = japanese(lang) ? "置き換えました (前のファイルは履歴の版 " + n + ")"
                              : "Replaced (kept as version " + n + ")";
        break;
    case WrittenAs::ReplacedNotKept:
        what = japanese(lang) ? "置き換えました (前のファイルは履歴に残せませんでした)"
                              : "Replaced (the old file could not be kept)";
        break;
    case WrittenAs::Replaced: what = japanese(lang) ? "置き換えました" : "Replaced"; break;
    }
    return what + ": " + std::string(path);
}

std::string writtenCountsLine(Language lang, std::uint64_t sections, std::uint64_t records) {
    if (japanese(lang))
        return "書き込み: " + std::to_string(sections) + " セクション、" + std::to_string(records) +
               " レコード";
    return "Written: " + counted(sections, "section", "sections") + ", " +
           counted(records, "record", "records");
}

std::string_view programsTriedHeading(Language lang) noexcept {
    return japanese(lang) ? "試したプログラム:" : "Programs tried:";
}

std::string programTriedLine(Language lang, std::string_view program, LaunchEnd end, int number,
                             std::string_view message) {
    // `message` counts just for a program that did not start, and `number` just for the other two
    // ends. Status 127 gives "PROGRAM: ended at once with status 127", and an empty message leaves
    // out the brackets.
    std::string reason;
    const std::string n = std::to_string(number);
    switch (end) {
    case LaunchEnd::NotStarted:
        reason = japanese(lang) ? "起動できませんでした" : "did not start";
        if (!message.empty()) reason += " (" + std::string(message) + ")";
        break;
    case LaunchEnd::ExitStatus:
        reason =
            japanese(lang) ? "終了コード " + n + " ですぐに終わりました" : "ended at once with status " + n;
        break;
    case LaunchEnd::Signal:
        reason =
            japanese(lang) ? "シグナル " + n + " ですぐに終わりました" : "was ended at once by signal " + n;
        break;
    }
    return std::string(program) + ": " + reason;
}

std::string_view stoppedText(Language lang) noexcept {
    return japanese(lang) ? "登録を中止しました。加工条件ファイルは置き換えていません。"
                          : "The registration was stopped: the condition file was not replaced.";
}

std::string writingLabel(Language lang, std::uint64_t written) {
    // A megabyte is 1,000,000 bytes here, so 100,000 bytes are one tenth. The division cuts off
    // and does not round: 1,999,999 bytes give 19 tenths, shown as "1.9 MB", so the label never
    // runs ahead of what was written. Whole numbers also keep the decimal point the same in any
    // locale.
    const std::uint64_t tenths = written / 100000;
    const std::string mb = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
    return japanese(lang) ? "加工条件ファイルを書き込んでいます: " + mb : "Writing the condition file: " + mb;
}

std::string localTimeText(std::int64_t timeNs, bool withDate) {
    // The fraction of a second is dropped, towards zero, so a time before 1970 moves up to the
    // next full second.
    const auto seconds = static_cast<std::time_t>(timeNs / 1000000000);
    std::tm local{};
    // localtime_r fills the caller's own structure, so calls from several threads do not overwrite
    // each other's result. When the time cannot be converted the text is empty, and the lines
    // built on it show nothing in its place.
    if (::localtime_r(&seconds, &local) == nullptr) return {};
    std::string text = two(local.tm_hour) + ":" + two(local.tm_min) + ":" + two(local.tm_sec);
    if (!withDate) return text;
    // tm_year counts from 1900 and tm_mon from 0: 127 and 0 stand for January 2027, shown as
    // "2027-01".
    return std::to_string(local.tm_year + 1900) + "-" + two(local.tm_mon + 1) + "-" + two(local.tm_mday) +
           " " + text;
}

// Gives the time without the date, so versions from different days can look alike in the menu;
// versionLine shows the date as well.
std::string undoItemText(Language lang, std::int64_t versionTimeNs) {
    const std::string time = localTimeText(versionTimeNs, false);
    return std::string(lookupText(lang, msg::UndoMenuItem)) +
           (japanese(lang) ? " (" + time + " の版)" : " (version of " + time + ")");
}

// The wording stands here and not in the catalogue, unlike that of the undo item, so a change of
// style has to be made in both places.
std::string redoItemText(Language lang, std::int64_t versionTimeNs) {
    const std::string time = localTimeText(versionTimeNs, false);
    return japanese(lang) ? "元に戻した登録をやり直す(&R) (" + time + " の版)"
                          : "&Redo the undone registration (version of " + time + ")";
}

std::string versionLine(Language lang, std::int64_t timeNs, std::uint64_t size) {
    const std::string time = localTimeText(timeNs, true);
    if (japanese(lang)) return "戻す版: " + time + " (" + std::to_string(size) + " バイト)";
    return "Version put back: " + time + " (" + counted(size, "byte", "bytes") + ")";
}

std::string condHintLine(Language lang, std::string_view folder) {
    return (japanese(lang) ? "COND を含むフォルダを選んでください: "
                           : "Choose the folder that holds COND: ") +
           std::string(folder);
}

}  // namespace vorlix
