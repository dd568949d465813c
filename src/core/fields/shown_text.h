// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlix {

// Text taken from a file as a terminal or a box may show it: printable ASCII
// and printable UTF-8 characters as they are; C0 controls, DEL and bytes that
// are no UTF-8 as \xNN; C1 controls, bidirectional controls, zero-width
// characters and the line and paragraph separators as \u{XXXX}, since a
// terminal takes "\xC2\x9B" as the start of a command. Text that is no UTF-8
// but whole Shift-JIS is shown decoded.
std::string shownText(std::string_view text);
void appendShown(std::string& out, std::string_view text);

// The code point of the UTF-8 character at the start of `text` and its
// length; length 0 when `text` does not start with a whole character.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;
};
Utf8Char utf8CharAt(std::string_view text) noexcept;

// A character that changes how text around it is shown, or a terminal's
// state, rather than showing itself.
bool isHiddenCharacter(char32_t code) noexcept;

// U+00A0 and U+202F, which French grouping writes between thousands.
constexpr bool isNoBreakSpace(char32_t code) noexcept { return code == 0xA0 || code == 0x202F; }

}  // namespace vorlix
