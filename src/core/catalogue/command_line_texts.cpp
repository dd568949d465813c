// SPDX-License-Identifier: MIT
#include "catalogue/command_line_texts.h"

namespace vorlix {
namespace {

// Supplies the texts the command line prints, in Japanese or English. A message goes through the
// catalogue first, and the table below steps in where the catalogue's English is just two quote
// characters; the questions are built on that result, so they follow the same rule. Words that
// have no message identifier come from a switch, and the batch summary is put together from its
// three counts. No state is kept between calls, and the views returned point to string literals.
struct EnglishText {
    MessageId id;
    std::string_view text;
};

// English for the messages whose English text in the catalogue is "", with
// the catalogue's line breaks where the Japanese has them.
constexpr EnglishText kEnglish[] = {
    {msg::CutFileLabel, "Cutting-condition file"},
    {msg::CalFileLabel, "Calculation file"},
    {msg::NtblLabel, "Machining-technology folder"},
    {msg::BrowseCaption, "Browse"},
    {msg::EditCaption, "Edit"},
    {msg::RegisterCaption, "Register"},
    {msg::PreviewCaption, "Check"},
    {msg::FileFilter, "CSV Files (*.csv)|*.csv|All files (*.*)| *.*||"},
    {msg::ErrorCaption, "Error"},
    {msg::WarningCaption, "Warning"},
    {msg::InformationCaption, "Information"},
    {msg::QuestionCaption, "Confirmation"},
    {msg::AlreadyRunning, "Vorlix is already running.\nThis application cannot be started twice."},
    {msg::InvalidFolder, "An invalid folder was given."},
    {msg::CutFileNotSet, "No cutting-condition file is given.\nGive a file."},
    {msg::CutFileInvalid, "The cutting-condition file given is invalid.\nGive a file."},
    {msg::CutFileMissing, "The cutting-condition file given does not exist.\nGive an existing file."},
    {msg::CalFileNotSet, "No calculation file is given.\nGive a file."},
    {msg::CalFileInvalid, "The calculation file given is invalid.\nGive a file."},
    {msg::CalFileMissing, "The calculation file given does not exist.\nGive an existing file."},
    {msg::NtblNotSet, "No machining-technology folder is given.\nGive the path of a folder."},
    {msg::NtblMissing, "The machining-technology folder given is invalid.\nGive a correct path."},
    {msg::NtblNotFolder, "The machining-technology folder given is invalid.\nGive the path of a folder."},
    {msg::NtblNoCond,
     "The machining-technology folder given is invalid.\nCheck the machining-technology folder."},
    {msg::CannotOpenFile, "The file cannot be opened."},
    {msg::CalFileCannotOpen, "Reading the calculation file failed.\nThe file cannot be opened."},
    {msg::CutFileCannotOpen, "The registration failed.\nThe cutting-condition file cannot be opened."},
    {msg::ToolTypeInvalid,
     "The registration failed.\nThe TOOL_TYPE of the cutting-condition file is invalid. Check it."},
    {msg::CondFileCannotOpen, "The registration failed.\nThe condition file cannot be opened."},
    {msg::WorkMatInvalid,
     "The registration failed.\nThe WORK_MAT of the cutting-condition file is invalid. Check it."},
    {msg::CuttingRowsInvalid,
     "The registration failed.\nThe tool diameters, spindle speeds and feed rates of the cutting-condition "
     "file "
     "are invalid. Check them."},
    {msg::CalFileInvalidContent,
     "Reading the calculation file failed.\nThe calculation file is invalid. Check it."},
    {msg::FolderBrowserTitle, "Choose the folder of the machining-technology files"},
    {msg::Registered, "The condition file was registered."},
    {msg::OverwriteQuestion,
     "The destination folder already holds the file \"%s\".\nReplace the present file?"},
};

}  // namespace

// The choice rests on the catalogue's content, not on a list of identifiers: once a row there gets
// a real English text, that text is printed and the row for it in the table above is no longer
// reached. For example, 2012 in English is two quotes in the catalogue and becomes "The file
// cannot be opened.", while 2021 already has English there and is returned unchanged.
std::string_view commandLineMessage(Language lang, MessageId id) noexcept {
    const std::string_view catalogue = lookupText(lang, id);
    // An unknown identifier leaves here too: its text is empty, which is not equal to the two
    // quotes, so the caller gets an empty view in both languages.
    if (lang != Language::English || catalogue != "\"\"") return catalogue;
    for (const EnglishText& e : kEnglish)
        if (e.id == id) return e.text;
    // Reached when the catalogue holds the two quotes and the table above has no row for the
    // identifier; the quotes are then printed. Each such catalogue row has its counterpart above
    // now, so a new one needs a row in both places.
    return catalogue;
}

// Uses commandLineMessage where the catalogue's own format functions use lookupText, so question
// 2201 has a real English sentence with a place for the name. A text without "%s" is returned
// whole and the name does not appear.
std::string formatCommandLineQuestion(Language lang, MessageId id, std::string_view fileName) {
    const std::string_view format = commandLineMessage(lang, id);
    const std::size_t at = format.find("%s");
    if (at == std::string_view::npos) return std::string(format);
    std::string text(format.substr(0, at));
    // The 2 is the length of "%s". The tail is taken from the format and not from the text built
    // so far, so a "%s" in the file name is not replaced in its turn.
    return text.append(fileName).append(format.substr(at + 2));
}

// The counts are printed as given, with no check that they add up and no singular forms: 3, 1 and
// 0 give "3 registered, 1 kept, 0 failed". The line has no line break at its end; the caller adds
// one if it needs it.
std::string batchSummaryText(Language lang, std::size_t registered, std::size_t kept, std::size_t failed) {
    const std::string r = std::to_string(registered), k = std::to_string(kept), f = std::to_string(failed);
    if (lang == Language::Japanese)
        return "登録 " + r + " 件、置き換えず残した " + k + " 件、失敗 " + f + " 件";
    return r + " registered, " + k + " kept, " + f + " failed";
}

std::string_view commandLineText(Language lang, CommandLineText text) noexcept {
    const bool ja = lang == Language::Japanese;
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new one that has no text yet.
    switch (text) {
    case CommandLineText::Replaced:
        return ja ? "既存の加工条件ファイルを置き換えました。" : "the existing condition file was replaced";
    case CommandLineText::Kept:
        return ja ? "既存の加工条件ファイルをそのまま残しました（置き換えていません）。"
                  : "the existing condition file was kept (not replaced)";
    case CommandLineText::StandardInputCutFile:
        return ja ? "'-'（標準入力）は切削条件ファイルに指定できません。加工条件ファイルは切削条件ファイルの"
                    "名前で作られますが、標準入力には名前がありません。'-' という名前のファイルは ./- と"
                    "指定してください"
                  : "'-' (standard input) cannot be a cutting-condition file: the condition file takes "
                    "the name of the cutting-condition file, and standard input has none; write ./- for "
                    "a file named -";
    case CommandLineText::StandardInputCalFile:
        return ja ? "'-'（標準入力）は計算ファイルに指定できません。標準入力は上書きの確認に答えるために"
                    "使います。'-' という名前のファイルは ./- と指定してください"
                  : "'-' (standard input) cannot be the calculation file: standard input answers the "
                    "overwrite questions; write ./- for a file named -";
    case CommandLineText::RegisteredEarlier:
        return ja ? "この実行で先に登録済み" : "registered earlier in this run";
    case CommandLineText::ForeignLink:
        return ja ? "他のユーザーが所有するリンク" : "link owned by another user";
    // This text and the one for an ignored setting end with a space, and the one for bytes begins
    // with one, in both languages. The caller joins them directly to a path, a setting or a
    // number, so trimming them would run the words together.
    case CommandLineText::FolderIsALink: return ja ? "リンク先のフォルダー " : "the folder is a link to ";
    case CommandLineText::IgnoredSetting: return ja ? "無視した設定: " : "ignored setting: ";
    case CommandLineText::Bytes: return ja ? " バイト" : " bytes";
    case CommandLineText::Restored: return ja ? "(元に戻した)" : "(restored)";
    case CommandLineText::UnreadableRecord:
        return ja ? "履歴の版の記録を読めません" : "the record of this version of the history cannot be read";
    }
    // Reached just for a value outside the enumeration; each enumerator returns its text above.
    return {};
}

}  // namespace vorlix
