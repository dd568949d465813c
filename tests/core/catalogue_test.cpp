// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/language_choice.h"

namespace vorlix {
namespace {

// Checks the catalogue and the language choice through a list of identifiers and a few sample
// texts. The first test walks the list in both languages, the next two pin some Japanese texts and
// the overwrite question, and the last two run the rules for options, environment and locale. The
// list leaves out identifiers whose English text is a full sentence, such as 103 or 2020, because
// the loop expects two quotes for all but 2, 101 and 102.
const std::vector<MessageId> kAllIds = {2,    101,  102,  1101, 1102, 1103, 1104, 1105, 1106, 1107,
                                        1108, 1201, 1202, 1203, 1204, 2000, 2001, 2002, 2003, 2004,
                                        2005, 2006, 2007, 2008, 2009, 2010, 2011, 2012, 2013, 2014,
                                        2015, 2016, 2017, 2018, 2019, 2101, 2102, 2201};

TEST(Catalogue, EnglishSetHasThreeRealTextsAndQuotesElsewhere) {
    for (MessageId id : kAllIds) {
        SCOPED_TRACE(id);
        // This assertion ends the test at the first missing identifier; the comparisons below it
        // let the loop go on.
        ASSERT_TRUE(hasText(id));
        EXPECT_FALSE(lookupText(Language::Japanese, id).empty());
        const std::string_view en = lookupText(Language::English, id);
        if (id == 2) {
            EXPECT_EQ(en, "Close");
        } else if (id == 101) {
            EXPECT_EQ(en, "Version information of Vorlix (&A)...");
        } else if (id == 102) {
            EXPECT_EQ(en, "Vorlix");
        } else {
            // The text is two quote characters, so an English lookup of these identifiers is not
            // empty and a check for emptiness does not find them.
            EXPECT_EQ(en, "\"\"");
        }
    }
    // An identifier in a gap of the numbering is not held, and its lookup gives an empty text.
    EXPECT_FALSE(hasText(1200));
    EXPECT_EQ(lookupText(Language::Japanese, 1200), "");
}

TEST(Catalogue, JapaneseTextsKeepTheirExactBytes) {
    EXPECT_EQ(lookupText(Language::Japanese, msg::AlreadyRunning),
              "既に起動されています。\nこのアプリケーションは多重起動できません。");
    // The katakana here are half-width characters, with other bytes than the full-width forms, so
    // an editor or input method that converts them breaks this comparison.
    EXPECT_EQ(lookupText(Language::Japanese, msg::VersionMenuItem), "Vorlix のﾊﾞｰｼﾞｮﾝ情報(&A)...");
    // The all-files pattern begins with a blank.
    EXPECT_EQ(lookupText(Language::Japanese, msg::FileFilter),
              "CSV Files (*.csv)|*.csv|全てのファイル (*.*)| *.*||");
    // The expected text is split inside TOOL_TYPE just to keep the line short; adjacent literals
    // join without a gap.
    EXPECT_EQ(lookupText(Language::Japanese, msg::ToolTypeInvalid),
              "加工条件登録処理でエラーが発生しました。\n切削条件ファイルのTOOL_"
              "TYPEが不正です。確認してください。");
    EXPECT_EQ(lookupText(Language::Japanese, msg::FolderBrowserTitle),
              "加工技術ファイルのフォルダを指定してください");
}

// The place for the name is filled by plain replacement. The name "%s%n%d.csv" has to come out
// unchanged, which a printf-style call with the name as format would not do.
TEST(Catalogue, OverwriteQuestionTakesTheNameLiterally) {
    EXPECT_EQ(
        formatOverwriteQuestion(Language::Japanese, "cond1.csv"),
        "登録先のフォルダには既に\"cond1.csv\"ファイルが存在します。\n現在のファイルに上書きしますか？");
    // A name that looks like a format stays as it is.
    EXPECT_EQ(
        formatOverwriteQuestion(Language::Japanese, "%s%n%d.csv"),
        "登録先のフォルダには既に\"%s%n%d.csv\"ファイルが存在します。\n現在のファイルに上書きしますか？");
    // With no %s in the English text there is nowhere to put the name, so the result is the bare
    // two quotes.
    EXPECT_EQ(formatOverwriteQuestion(Language::English, "cond1.csv"), "\"\"");
}

// One row of the option table. In env, nullopt means that the variable is not set, while "" means
// set but empty; both occur below. The views point at string literals, so they stay valid for the
// whole test.
struct LanguageCase {
    const char* name;
    std::vector<std::string_view> args;
    std::optional<std::string_view> env;
    Language expected;
};

// Options are looked at first, then the environment, then English is the default. An option needs
// the exact form: "/L:JPN", a plain "JPN" and "-L" without a colon are passed over, and so is
// "-L:" with nothing after it. Letter case does not matter in either source.
TEST(LanguageChoice, CommandLineThenEnvironmentThenEnglish) {
    using L = Language;
    const LanguageCase cases[] = {
        {"nothing", {}, std::nullopt, L::English},
        {"option", {"-L:JPN"}, std::nullopt, L::Japanese},
        {"option beats environment", {"-L:JPN"}, "ENG", L::Japanese},
        {"case ignored", {"-l:jpn"}, std::nullopt, L::Japanese},
        {"english option beats environment", {"-L:ENG"}, "JPN", L::English},
        {"unknown option falls back", {"-L:FOO"}, "JPN", L::Japanese},
        {"last recognised wins", {"-L:JPN", "-L:ENG"}, std::nullopt, L::English},
        {"unrecognised keeps earlier", {"-L:ENG", "-L:FOO"}, "JPN", L::English},
        {"last three characters count", {"-L:XXJPN"}, std::nullopt, L::Japanese},
        {"bare prefix makes no choice", {"-L:"}, "JPN", L::Japanese},
        {"slash form ignored", {"/L:JPN"}, std::nullopt, L::English},
        {"plain word ignored", {"JPN"}, std::nullopt, L::English},
        {"short argument ignored", {"-L"}, "JPN", L::Japanese},
        {"environment lower case", {}, "jpn", L::Japanese},
        {"environment ENG", {}, "ENG", L::English},
        {"environment longer word", {}, "JPNX", L::English},
        {"environment empty", {}, "", L::English},
        {"other arguments ignored", {"file.csv", "-L:jpn", "x"}, std::nullopt, L::Japanese},
    };
    for (const LanguageCase& c : cases) {
        // The row's name goes into the failure message, as the compared values alone would not
        // tell the rows apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseLanguage(c.args, c.env), c.expected);
    }
}

// The three values are given in order of precedence, and the first one that is set and not empty
// decides by itself. "ja_JP" with or without an encoding gives Japanese; the other values here
// give English.
TEST(LanguageChoice, NoticeLanguageFollowsTheFirstSetLocaleVariable) {
    using L = Language;
    using O = std::optional<std::string_view>;
    EXPECT_EQ(localeLanguage(O{}, O{}, O{}), L::English);
    EXPECT_EQ(localeLanguage(O{}, O{}, O{"ja_JP.UTF-8"}), L::Japanese);
    EXPECT_EQ(localeLanguage(O{"C"}, O{}, O{"ja_JP.UTF-8"}), L::English);
    EXPECT_EQ(localeLanguage(O{""}, O{"ja_JP"}, O{"en_US"}), L::Japanese);
    // The second value is set, so it hides the Japanese third one.
    EXPECT_EQ(localeLanguage(O{}, O{"en_GB"}, O{"ja_JP"}), L::English);
}

}  // namespace
}  // namespace vorlix
