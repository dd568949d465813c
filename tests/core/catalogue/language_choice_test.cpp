// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "catalogue/language_choice.h"

namespace vorlix {
namespace {

// Checks by table how a language is picked. chooseLanguage takes the command-line arguments and an
// optional environment value; localeLanguage takes three optional locale values in order of
// precedence. In both, an absent value is nullopt, which is not the same input as an empty string,
// and English is the answer when nothing decides.
struct LanguageCase {
    const char* name;
    std::vector<std::string_view> args;
    std::optional<std::string_view> env;
    Language expected;
};

// The last recognised -L: option wins, and an unrecognised one changes nothing: "-L:ENG" followed
// by "-L:FOO" stays English even though the environment says JPN. The environment counts when no
// option was recognised. An option is judged by its last three characters, so "-L:XXJPN" is
// Japanese, while the environment value "JPNX" gives English.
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
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseLanguage(c.args, c.env), c.expected);
    }
}

TEST(LanguageChoice, NoticeLanguageFollowsTheFirstSetLocaleVariable) {
    using L = Language;
    using O = std::optional<std::string_view>;
    EXPECT_EQ(localeLanguage(O{}, O{}, O{}), L::English);
    EXPECT_EQ(localeLanguage(O{}, O{}, O{"ja_JP.UTF-8"}), L::Japanese);
    // "C" is a set value, so it decides for English and the later ja_JP is not looked at.
    EXPECT_EQ(localeLanguage(O{"C"}, O{}, O{"ja_JP.UTF-8"}), L::English);
    // An empty value counts as not set, so the second one decides.
    EXPECT_EQ(localeLanguage(O{""}, O{"ja_JP"}, O{"en_US"}), L::Japanese);
    EXPECT_EQ(localeLanguage(O{}, O{"en_GB"}, O{"ja_JP"}), L::English);
}

}  // namespace
}  // namespace vorlix
