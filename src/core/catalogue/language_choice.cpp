// SPDX-License-Identifier: MIT
#include "catalogue/language_choice.h"

#include "util/ascii.h"

namespace vorlix {

// Picks the language of the texts from the arguments and environment values the caller passes in;
// it reads no environment itself. An -L: argument comes first for both the window's choice and the
// command line's, and the last one with a known ending wins: -L:JPN -L:ENG is English, while a
// later -L:FRA changes nothing. Arguments under three characters are skipped before the tail is
// cut, so the subtraction cannot wrap round.
std::optional<Language> languageOption(std::span<const std::string_view> args) {
    std::optional<Language> choice;
    for (std::string_view arg : args) {
        if (arg.size() < 3 || !equalsIgnoreAsciiCase(arg.substr(0, 3), "-L:")) continue;
        // The last three characters count, not those after the colon: -L:XXJPN is JPN.
        const std::string_view tail = arg.substr(arg.size() - 3);
        if (equalsIgnoreAsciiCase(tail, "JPN"))
            choice = Language::Japanese;
        else if (equalsIgnoreAsciiCase(tail, "ENG"))
            choice = Language::English;
    }
    return choice;
}

Language chooseLanguage(std::span<const std::string_view> args, std::optional<std::string_view> tarnexLang) {
    if (const std::optional<Language> choice = languageOption(args)) return *choice;
    if (tarnexLang && equalsIgnoreAsciiCase(*tarnexLang, "JPN")) return Language::Japanese;
    return Language::English;
}

Language commandLineLanguage(std::span<const std::string_view> args,
                             std::optional<std::string_view> tarnexLang,
                             std::optional<std::string_view> lcAll,
                             std::optional<std::string_view> lcMessages,
                             std::optional<std::string_view> lang) {
    if (const std::optional<Language> choice = languageOption(args)) return *choice;
    // A value that is set decides alone: "FRA" gives English even under a Japanese locale. An
    // empty one counts as not set.
    if (tarnexLang && !tarnexLang->empty())
        return equalsIgnoreAsciiCase(*tarnexLang, "JPN") ? Language::Japanese : Language::English;
    return localeLanguage(lcAll, lcMessages, lang);
}

Language localeLanguage(std::optional<std::string_view> lcAll, std::optional<std::string_view> lcMessages,
                        std::optional<std::string_view> lang) {
    for (const auto& v : {lcAll, lcMessages, lang}) {
        // The first value that is not empty decides, so lcAll "C" gives English though lang is
        // "ja_JP.UTF-8".
        if (!v || v->empty()) continue;
        return v->substr(0, 2) == "ja" ? Language::Japanese : Language::English;
    }
    return Language::English;
}

}  // namespace vorlix
