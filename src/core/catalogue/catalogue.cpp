// SPDX-License-Identifier: MIT
#include "catalogue/catalogue.h"

#include <algorithm>
#include <array>

namespace vorlix {
namespace {

// Finds message texts by identifier in one constant table and puts a file name into the two
// questions that carry one. lookupText and hasText both go through find, so they cannot disagree
// about which identifiers exist; the two format functions take their text from lookupText and hand
// it to formatWithName. Nothing here changes at run time, so the calls need no order. The views
// handed out point to string literals and stay valid for the whole run, while the questions come
// back as new strings.
struct Entry {
    MessageId id;
    std::string_view japanese;
    std::string_view english;
};

// Every English text but 2, 101 and 102 is the two characters "": only the
// Japanese set is complete, and the window shows the set as it is.
constexpr std::string_view kQuotes = "\"\"";

// The element count is deduced from the rows, so a new message needs just a row here and its
// constant in the header. The rows need no order: 103 stands after 2201. An identifier entered
// twice would still compile, and the later row would never be found.
constexpr std::array kEntries{
    Entry{msg::CloseCaption, "Close", "Close"},
    Entry{msg::VersionMenuItem, "Vorlix のﾊﾞｰｼﾞｮﾝ情報(&A)...", "Version information of Vorlix (&A)..."},
    Entry{msg::DialogTitle, "加工条件登録ツール", "Vorlix"},
    Entry{msg::CutFileLabel, "切削条件ファイル", kQuotes},
    Entry{msg::CalFileLabel, "計算ファイル", kQuotes},
    Entry{msg::NtblLabel, "加工技術ファイル", kQuotes},
    Entry{msg::BrowseCaption, "参照", kQuotes},
    Entry{msg::EditCaption, "編集", kQuotes},
    Entry{msg::RegisterCaption, "登録", kQuotes},
    Entry{msg::PreviewCaption, "確認", kQuotes},
    Entry{msg::FileFilter, "CSV Files (*.csv)|*.csv|全てのファイル (*.*)| *.*||", kQuotes},
    Entry{msg::ErrorCaption, "エラー", kQuotes},
    Entry{msg::WarningCaption, "警告", kQuotes},
    Entry{msg::InformationCaption, "情報", kQuotes},
    Entry{msg::QuestionCaption, "確認", kQuotes},
    Entry{msg::AlreadyRunning, "既に起動されています。\nこのアプリケーションは多重起動できません。", kQuotes},
    Entry{msg::InvalidFolder, "不正なフォルダが指示されました。", kQuotes},
    Entry{msg::CutFileNotSet, "切削条件ファイルが未設定です。\nファイルを指示してください。", kQuotes},
    Entry{msg::CutFileInvalid, "指定された切削条件ファイルは不正です。\nファイルを指示してください。",
          kQuotes},
    Entry{msg::CutFileMissing,
          "指定された切削条件ファイルは存在しません。\n存在するファイルを指示してください。", kQuotes},
    Entry{msg::CalFileNotSet, "計算ファイルが未設定です。\nファイルを指示してください。", kQuotes},
    Entry{msg::CalFileInvalid, "指定された計算ファイルは不正です。\nファイルを指示してください。", kQuotes},
    Entry{msg::CalFileMissing, "指定された計算ファイルは存在しません。\n存在するファイルを指示してください。",
          kQuotes},
    Entry{msg::NtblNotSet, "加工技術ファイルパスが未設定です。\nフォルダパスを指示してください。", kQuotes},
    Entry{msg::NtblMissing, "指定された加工技術ファイルパスは不正です。\n正しいパスを指示してください。",
          kQuotes},
    Entry{msg::NtblNotFolder, "指定された加工技術ファイルパスは不正です。\nフォルダパスを指示してください。",
          kQuotes},
    Entry{msg::NtblNoCond, "指定された加工技術ファイルパスは不正です。\n加工技術フォルダを確認してください。",
          kQuotes},
    Entry{msg::CannotOpenFile, "ファイルを開けません。", kQuotes},
    Entry{msg::CalFileCannotOpen,
          "計算ファイル読込処理でエラーが発生しました。\nファイルがオープンできません。", kQuotes},
    Entry{msg::CutFileCannotOpen,
          "加工条件登録処理でエラーが発生しました。\n切削条件ファイルがオープンできません。", kQuotes},
    Entry{
        msg::ToolTypeInvalid,
        "加工条件登録処理でエラーが発生しました。\n切削条件ファイルのTOOL_TYPEが不正です。確認してください。",
        kQuotes},
    Entry{msg::CondFileCannotOpen,
          "加工条件登録処理でエラーが発生しました。\n加工条件ファイルがオープンできません。", kQuotes},
    Entry{
        msg::WorkMatInvalid,
        "加工条件登録処理でエラーが発生しました。\n切削条件ファイルのWORK_MATが不正です。確認してください。",
        kQuotes},
    Entry{msg::CuttingRowsInvalid,
          "加工条件登録処理でエラーが発生しました。\n切削条件ファイルの工具径、回転数、"
          "送り速度が不正です。確認してください。",
          kQuotes},
    Entry{msg::CalFileInvalidContent,
          "計算ファイル読込処理でエラーが発生しました。\n計算ファイルが不正です。"
          "確認してください。",
          kQuotes},
    Entry{msg::FolderBrowserTitle, "加工技術ファイルのフォルダを指定してください", kQuotes},
    Entry{msg::Registered, "加工条件ファイルを登録しました。", kQuotes},
    Entry{msg::OverwriteQuestion,
          "登録先のフォルダには既に\"%s\"ファイルが存在します。\n現在のファイルに上書きしますか？", kQuotes},
    Entry{msg::UndoMenuItem, "直前の登録を元に戻す(&U)", "&Undo the last registration"},
    Entry{msg::VersionNotKept,
          "置き換える前の加工条件ファイルを履歴に残せませんでした。この登録は元に戻せません。",
          "The condition file that was replaced could not be kept in the history; this registration cannot "
          "be undone."},
    Entry{msg::NoSuchVersion, "指定された版は加工条件ファイルの履歴にありません。",
          "The history holds no such version of this condition file."},
    Entry{msg::VersionUnusable,
          "履歴の版が読めないか、残された後に変更されています。\nこの版には戻せません。",
          "The version in the history cannot be read, or has changed since it was kept;\nthe file cannot be "
          "restored to it."},
    Entry{msg::HistoryUnavailable, "加工条件ファイルの履歴フォルダを使用できません。",
          "The history folder of condition files cannot be used."},
    Entry{msg::Restored, "加工条件ファイルを元に戻しました。", "The condition file was restored."},
    Entry{msg::ChangedSinceQuestion,
          "\"%s\"ファイルは、この版が履歴に残された後に変更されています。\n"
          "現在の内容も履歴に残して、元に戻しますか？",
          "\"%s\" has changed since this version was kept.\nKeep the current content in the history too, and "
          "restore the file?"},
};

// Walks the table from the front because the rows are not sorted by identifier; a binary search
// would miss some of them. The pointer leads into the constant table, so it stays valid after the
// return; null means the table has no such row.
const Entry* find(MessageId id) noexcept {
    auto it = std::find_if(kEntries.begin(), kEntries.end(), [id](const Entry& e) { return e.id == id; });
    return it == kEntries.end() ? nullptr : &*it;
}

}  // namespace

std::string_view lookupText(Language lang, MessageId id) noexcept {
    const Entry* e = find(id);
    // An unknown identifier gives a view of length 0. That differs from an English text held as
    // the two quote characters, which has length 2, and commandLineMessage relies on the
    // difference.
    if (e == nullptr) return {};
    return lang == Language::Japanese ? e->japanese : e->english;
}

bool hasText(MessageId id) noexcept { return find(id) != nullptr; }

namespace {

std::string formatWithName(std::string_view format, std::string_view fileName) {
    std::string out;
    out.reserve(format.size() + fileName.size());
    // Only the single "%s" is a conversion; a text without one is shown as it is.
    const std::size_t at = format.find("%s");
    // The name is left out here: the English text of 2201 is just the two quote characters, so in
    // English that question comes back as those two characters.
    if (at == std::string_view::npos) return std::string(format);
    // With a format that starts with a quote, then "%s", then a quote, `at` is 1: the opening
    // quote is copied, then the name, then all from index 3, where the closing quote stands. The
    // search ran before the name went in, so a "%s" inside the name stays as it is.
    out.append(format.substr(0, at));
    out.append(fileName);
    out.append(format.substr(at + 2));
    return out;
}

}  // namespace

std::string formatOverwriteQuestion(Language lang, std::string_view fileName) {
    return formatWithName(lookupText(lang, msg::OverwriteQuestion), fileName);
}

// Both language sets hold a "%s" in this text, so the name appears in either language.
std::string formatChangedSinceQuestion(Language lang, std::string_view fileName) {
    return formatWithName(lookupText(lang, msg::ChangedSinceQuestion), fileName);
}

}  // namespace vorlix
