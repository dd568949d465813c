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

// The language of the notice shown before any choice is made: Japanese when
// the first of LC_ALL, LC_MESSAGES and LANG that is set and non-empty starts
// with "ja".
Language localeLanguage(std::optional<std::string_view> lcAll, std::optional<std::string_view> lcMessages,
                        std::optional<std::string_view> lang);

}  // namespace vorlix
