// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "catalogue/language_choice.h"

namespace vorlix {
namespace {

// Pins the order in which the sources of a language are asked, as tables of inputs and expected
// results. chooseLanguage takes the arguments and then one environment value; localeLanguage takes
// three locale values; commandLineLanguage puts the arguments first, then TARNEX_LANG, then the
// locale. The values are passed in as optionals, so no test here touches the real environment, and
// an unset variable (nullopt) stays distinct from one set to an empty text. English is the result
// when no source decides.
struct LanguageCase {
    const char* name;
    std::vector<std::string_view> args;
    std::optional<std::string_view> env;
    Language expected;
};

TEST(LanguageChoice, CommandLineThenEnvironmentThenEnglish) {
    using L = Language;
    // An option and the environment are matched differently: -L:XXJPN counts by its last three
    // characters, while JPNX in the environment is not recognised. An unknown option neither
    // chooses nor clears: after -L:ENG, -L:FOO leaves English standing even with JPN in the
    // environment.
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
        // The name is in the trace because every row fails at this same line.
        EXPECT_EQ(chooseLanguage(c.args, c.env), c.expected);
    }
}

TEST(LanguageChoice, NoticeLanguageFollowsTheFirstSetLocaleVariable) {
    using L = Language;
    using O = std::optional<std::string_view>;
    EXPECT_EQ(localeLanguage(O{}, O{}, O{}), L::English);
    EXPECT_EQ(localeLanguage(O{}, O{}, O{"ja_JP.UTF-8"}), L::Japanese);
    // A set value ends the search even when it names no Japanese: C in the first place hides
    // ja_JP.UTF-8 in the third.
    EXPECT_EQ(localeLanguage(O{"C"}, O{}, O{"ja_JP.UTF-8"}), L::English);
    // An empty value counts as unset, so the search passes it and takes ja_JP from the second
    // place; en_US in the third is not reached.
    EXPECT_EQ(localeLanguage(O{""}, O{"ja_JP"}, O{"en_US"}), L::Japanese);
    EXPECT_EQ(localeLanguage(O{}, O{"en_GB"}, O{"ja_JP"}), L::English);
}

}  // namespace
}  // namespace vorlix

namespace vorlix {
namespace {

// The command line: -L: first, then TARNEX_LANG when set, then the locale;
// the window's choice stays as above (the locale never counts there).
TEST(LanguageChoice, CommandLineFollowsTheLocaleUnlessTarnexLangSays) {
    using L = Language;
    using O = std::optional<std::string_view>;
    struct Case {
        const char* name;
        std::vector<std::string_view> args;
        // These four share one type and are filled by position, so a swapped pair in a row still
        // compiles and only tests something else. The order is that of the call below.
        O tarnexLang, lcAll, lcMessages, lang;
        L expected;
    };
    // A source that is empty or unknown hands over to the next one, while a recognised one stops
    // the search: TARNEX_LANG set to ENG gives English under ja_JP.UTF-8, but set to an empty text
    // it leaves the choice to the locale.
    const Case cases[] = {
        {"nothing at all", {}, O{}, O{}, O{}, O{}, L::English},
        {"a Japanese locale", {}, O{}, O{}, O{}, O{"ja_JP.UTF-8"}, L::Japanese},
        {"LC_ALL first", {}, O{}, O{"C.UTF-8"}, O{}, O{"ja_JP.UTF-8"}, L::English},
        {"LC_MESSAGES before LANG", {}, O{}, O{}, O{"ja_JP.UTF-8"}, O{"C"}, L::Japanese},
        {"TARNEX_LANG ENG beats the locale", {}, O{"ENG"}, O{}, O{}, O{"ja_JP.UTF-8"}, L::English},
        {"TARNEX_LANG JPN beats the locale", {}, O{"jpn"}, O{"C"}, O{}, O{}, L::Japanese},
        {"an empty TARNEX_LANG says nothing", {}, O{""}, O{}, O{}, O{"ja_JP"}, L::Japanese},
        {"-L:ENG beats both", {"-L:ENG"}, O{"JPN"}, O{}, O{}, O{"ja_JP"}, L::English},
        {"-L:JPN in a C locale", {"-L:JPN"}, O{}, O{"C"}, O{}, O{}, L::Japanese},
        {"an unknown -L: falls through", {"-L:FOO"}, O{}, O{}, O{}, O{"ja_JP"}, L::Japanese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An argument list with no usable -L: must reach the later sources, which is why most rows
        // leave it empty.
        EXPECT_EQ(commandLineLanguage(c.args, c.tarnexLang, c.lcAll, c.lcMessages, c.lang), c.expected);
    }
    // The window: a Japanese locale alone does not choose Japanese.
    EXPECT_EQ(chooseLanguage({}, std::nullopt), L::English);
}

}  // namespace
}  // namespace vorlix
