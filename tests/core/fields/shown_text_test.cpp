// SPDX-License-Identifier: MIT
// Characters a note shows as a code, since a terminal or a dialog would show
// nothing of them, or turn the text around, and those it shows as they are.
#include "fields/shown_text.h"

#include <string>

#include <gtest/gtest.h>

namespace vorlix {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x3042 gives E3 81 82.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(ShownText, HiddenCharactersAreShownByTheirCodeAndTheirNeighboursAsThey) {
    struct Case {
        char32_t code;
        const char* shown;  // null: the character itself
    };
    // Entries sit on both sides of a range's edge, so a bound off by one fails: 0x2027 stays,
    // 0x2028 to 0x202E are hidden, 0x202F stays. Codes have four hex digits, or six above 0xFFFF,
    // as in 0E0000.
    const Case cases[] = {
        {0x80, "\\u{0080}"},      {0x9F, "\\u{009F}"},   {0xA0, nullptr},       {0xAD, "\\u{00AD}"},
        {0xAE, nullptr},          {0x61C, "\\u{061C}"},  {0x180E, "\\u{180E}"}, {0x200A, nullptr},
        {0x200B, "\\u{200B}"},    {0x200F, "\\u{200F}"}, {0x2010, nullptr},     {0x2027, nullptr},
        {0x2028, "\\u{2028}"},    {0x202E, "\\u{202E}"}, {0x202F, nullptr},     {0x205F, nullptr},
        {0x2060, "\\u{2060}"},    {0x206F, "\\u{206F}"}, {0x2070, nullptr},     {0xFEFE, nullptr},
        {0xFEFF, "\\u{FEFF}"},    {0xFF00, nullptr},     {0xFFF8, nullptr},     {0xFFF9, "\\u{FFF9}"},
        {0xFFFB, "\\u{FFFB}"},    {0xFFFC, nullptr},     {0xDFFFF, nullptr},    {0xE0000, "\\u{0E0000}"},
        {0xE007F, "\\u{0E007F}"}, {0xE0080, nullptr},    {0x3042, nullptr},     {0x1F600, nullptr},
    };
    for (const Case& c : cases) {
        // Names the failing entry in decimal, 0xAD as 173.
        SCOPED_TRACE(static_cast<unsigned>(c.code));
        const std::string character = utf8(c.code);
        // The letters show that nothing beside the character is lost or changed.
        EXPECT_EQ(shownText("S" + character + "C"), "S" + (c.shown ? std::string(c.shown) : character) + "C");
    }
}

}  // namespace
}  // namespace vorlix
