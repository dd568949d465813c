// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace vorlix::cli {

// `name` for a terminal or a log: unchanged when it holds no control
// character (C0, DEL, C1) and no byte that is not UTF-8; otherwise the whole
// name as $'...' with those bytes, the backslash and the apostrophe escaped,
// which bash, zsh and ksh read back as the same bytes (as GNU ls quotes).
std::string shellQuoted(std::string_view name);

}  // namespace vorlix::cli
