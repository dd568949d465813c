// SPDX-License-Identifier: MIT
#include "catalogue/command_line_texts.h"

namespace vorlix {

// Gives the fixed wording of the command line in one of two languages, with one case for each
// enumerator and Japanese chosen by a single flag. Some results are whole messages, others are
// pieces that a caller joins to a value of its own. The views refer to string literals and stay
// valid for the whole run.
std::string_view commandLineText(Language lang, CommandLineText text) noexcept {
    const bool ja = lang == Language::Japanese;
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new one without a text.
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
    // The space at the end is part of the text, as in IgnoredSetting, and Bytes starts with one:
    // the value can be joined on directly, so 12 becomes "12 bytes".
    case CommandLineText::FolderIsALink: return ja ? "リンク先のフォルダー " : "the folder is a link to ";
    case CommandLineText::IgnoredSetting: return ja ? "無視した設定: " : "ignored setting: ";
    case CommandLineText::Bytes: return ja ? " バイト" : " bytes";
    case CommandLineText::Restored: return ja ? "(元に戻した)" : "(restored)";
    case CommandLineText::UnreadableRecord:
        return ja ? "履歴の版の記録を読めません" : "the record of this version of the history cannot be read";
    }
    // Reached only by a value that matches no case above.
    return {};
}

}  // namespace vorlix
