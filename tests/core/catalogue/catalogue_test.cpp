// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace vorlix {
namespace {

// Compares the message catalogue with a full second copy of its texts. One test looks up each row
// of the table in both languages, the next counts the identifiers the catalogue holds, so that a
// text cannot be added, dropped or reworded without a change here. The last test covers the two
// questions that take a file name in place of their %s.
struct Text {
    MessageId id;
    std::string_view japanese;
    std::string_view english;
};

// Two quote characters, not an empty string: this is the whole English text of many identifiers,
// and a lookup of one of them returns these two bytes.
constexpr std::string_view kQuotes = "\"\"";

// Every text of both sets, written out byte for byte.
constexpr Text kTexts[] = {
    {2, "Close", "Close"},
    {101, "Vorlix のﾊﾞｰｼﾞｮﾝ情報(&A)...", "Version information of Vorlix (&A)..."},
    {102, "加工条件登録ツール", "Vorlix"},
    {1101, "切削条件ファイル", kQuotes},
    {1102, "計算ファイル", kQuotes},
    {1103, "加工技術ファイル", kQuotes},
    {1104, "参照", kQuotes},
    {1105, "編集", kQuotes},
    {1106, "登録", kQuotes},
    {1107, "確認", kQuotes},
    {1108, "CSV Files (*.csv)|*.csv|全てのファイル (*.*)| *.*||", kQuotes},
    {1201, "エラー", kQuotes},
    {1202, "警告", kQuotes},
    {1203, "情報", kQuotes},
    {1204, "確認", kQuotes},
    {2000, "既に起動されています。\nこのアプリケーションは多重起動できません。", kQuotes},
    {2001, "不正なフォルダが指示されました。", kQuotes},
    {2002, "切削条件ファイルが未設定です。\nファイルを指示してください。", kQuotes},
    {2003, "指定された切削条件ファイルは不正です。\nファイルを指示してください。", kQuotes},
    {2004, "指定された切削条件ファイルは存在しません。\n存在するファイルを指示してください。", kQuotes},
    {2005, "計算ファイルが未設定です。\nファイルを指示してください。", kQuotes},
    {2006, "指定された計算ファイルは不正です。\nファイルを指示してください。", kQuotes},
    {2007, "指定された計算ファイルは存在しません。\n存在するファイルを指示してください。", kQuotes},
    {2008, "加工技術ファイルパスが未設定です。\nフォルダパスを指示してください。", kQuotes},
    {2009, "指定された加工技術ファイルパスは不正です。\n正しいパスを指示してください。", kQuotes},
    {2010, "指定された加工技術ファイルパスは不正です。\nフォルダパスを指示してください。", kQuotes},
    {2011, "指定された加工技術ファイルパスは不正です。\n加工技術フォルダを確認してください。", kQuotes},
    {2012, "ファイルを開けません。", kQuotes},
    {2013, "計算ファイル読込処理でエラーが発生しました。\nファイルがオープンできません。", kQuotes},
    {2014, "加工条件登録処理でエラーが発生しました。\n切削条件ファイルがオープンできません。", kQuotes},
    {2015,
     "加工条件登録処理でエラーが発生しました。\n切削条件ファイルのTOOL_TYPEが不正です。確認してください。",
     kQuotes},
    {2016, "加工条件登録処理でエラーが発生しました。\n加工条件ファイルがオープンできません。", kQuotes},
    {2017,
     "加工条件登録処理でエラーが発生しました。\n切削条件ファイルのWORK_MATが不正です。確認してください。",
     kQuotes},
    {2018,
     "加工条件登録処理でエラーが発生しました。\n切削条件ファイルの工具径、回転数、送り速度が不正です。"
     "確認してください。",
     kQuotes},
    {2019, "計算ファイル読込処理でエラーが発生しました。\n計算ファイルが不正です。確認してください。",
     kQuotes},
    {2101, "加工技術ファイルのフォルダを指定してください", kQuotes},
    {2102, "加工条件ファイルを登録しました。", kQuotes},
    {2201, "登録先のフォルダには既に\"%s\"ファイルが存在します。\n現在のファイルに上書きしますか\xEF\xBC\x9F",
     kQuotes},
    // The history's texts are new: English reads as English.
    {103, "直前の登録を元に戻す(&U)", "&Undo the last registration"},
    {2020, "置き換える前の加工条件ファイルを履歴に残せませんでした。この登録は元に戻せません。",
     "The condition file that was replaced could not be kept in the history; this registration cannot be "
     "undone."},
    {2021, "指定された版は加工条件ファイルの履歴にありません。",
     "The history holds no such version of this condition file."},
    {2022, "履歴の版が読めないか、残された後に変更されています。\nこの版には戻せません。",
     "The version in the history cannot be read, or has changed since it was kept;\nthe file cannot be "
     "restored to it."},
    {2023, "加工条件ファイルの履歴フォルダを使用できません。",
     "The history folder of condition files cannot be used."},
    {2103, "加工条件ファイルを元に戻しました。", "The condition file was restored."},
    {2202,
     "\"%"
     "s\"ファイルは、この版が履歴に残された後に変更されています。\n現在の内容も履歴に残して、元に戻しますか"
     "\xEF\xBC\x9F",
     "\"%s\" has changed since this version was kept.\nKeep the current content in the history too, and "
     "restore "
     "the file?"},
};

TEST(Catalogue, EveryTextOfBothSetsByteForByte) {
    for (const Text& t : kTexts) {
        // The trace names the identifier in a failure message, since the loop goes on after a
        // mismatch.
        SCOPED_TRACE(t.id);
        EXPECT_TRUE(hasText(t.id));
        EXPECT_EQ(lookupText(Language::Japanese, t.id), t.japanese);
        EXPECT_EQ(lookupText(Language::English, t.id), t.english);
    }
}

TEST(Catalogue, HoldsNoOtherIdentifier) {
    int held = 0;
    // The counter is an int so that it can step past 0xFFFF and end the loop; each value is
    // narrowed to a MessageId just for the call.
    for (int id = 0; id <= 0xFFFF; ++id) held += hasText(static_cast<MessageId>(id)) ? 1 : 0;
    // The test above finds each identifier of the table, and the table has no duplicates, so equal
    // counts mean that the catalogue holds no others. A new text needs a row in kTexts, or this
    // fails.
    EXPECT_EQ(held, static_cast<int>(std::size(kTexts)));
    // 1200 lies in the gap between 1108 and 1201. Looking up an identifier that is not held gives
    // an empty text in place of an error.
    EXPECT_FALSE(hasText(1200));
    EXPECT_EQ(lookupText(Language::Japanese, 1200), "");
}

// The file name comes from outside the program, so it must be put in as plain text. Handled as a
// printf format, a name with %s or %n would ask for arguments that nobody passed.
TEST(Catalogue, OverwriteQuestionTakesTheNameLiterally) {
    EXPECT_EQ(
        formatOverwriteQuestion(Language::Japanese, "cond1.csv"),
        "登録先のフォルダには既に\"cond1.csv\"ファイルが存在します。\n現在のファイルに上書きしますか？");
    // A name that looks like a format stays as it is.
    EXPECT_EQ(
        formatOverwriteQuestion(Language::Japanese, "%s%n%d.csv"),
        "登録先のフォルダには既に\"%s%n%d.csv\"ファイルが存在します。\n現在のファイルに上書きしますか？");
    // The English text is just the two quotes and has no %s, so the file name does not appear in
    // the result.
    EXPECT_EQ(formatOverwriteQuestion(Language::English, "cond1.csv"), "\"\"");
    // The name itself contains %s, and the result still shows it once as written: text that was
    // put in is not searched for places again.
    EXPECT_EQ(
        formatChangedSinceQuestion(Language::English, "%s.csv"),
        "\"%s.csv\" has changed since this version was kept.\nKeep the current content in the history too, "
        "and restore the file?");
}

}  // namespace
}  // namespace vorlix
