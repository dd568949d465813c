// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "catalogue/catalogue.h"

namespace vorlix {

// The language of the user interface: the last "-L:" argument that ends in JPN
// or ENG (letter case ignored), else JPN in TARNEX_LANG, else English.
// `args` excludes the program name; `tarnexLang` is empty when unset.
Language chooseLanguage(std::span<const std::string_view> args, std::optional<std::string_view> tarnexLang);

// The language the last "-L:" argument that ends in JPN or ENG chooses;
// nothing when none does.
std::optional<Language> languageOption(std::span<const std::string_view> args);

// The language of the command line: the "-L:" option, else TARNEX_LANG when it
// is set and not empty (JPN Japanese, anything else English), else the
// locale as localeLanguage reads it. A shell in a Japanese locale gets
// Japanese; the window keeps chooseLanguage.
Language commandLineLanguage(std::span<const std::string_view> args,
                             std::optional<std::string_view> tarnexLang,
                             std::optional<std::string_view> lcAll,
                             std::optional<std::string_view> lcMessages,
                             std::optional<std::string_view> lang);

// The language of the notice shown before any choice is made: Japanese when
// the first of LC_ALL, LC_MESSAGES and LANG that is set and non-empty starts
// with "ja".
Language localeLanguage(std::optional<std::string_view> lcAll, std::optional<std::string_view> lcMessages,
                        std::optional<std::string_view> lang);

}  // namespace vorlix
