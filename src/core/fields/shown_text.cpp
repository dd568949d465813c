// SPDX-License-Identifier: MIT
#include "fields/shown_text.h"

#include "fields/shift_jis_table.h"

namespace vorlix {
namespace {

// Renders arbitrary bytes as text a reader can see. appendShown first judges the text as a whole:
// if it reads as Shift-JIS and not as UTF-8, appendShiftJis converts it to UTF-8 through the JIS X
// 0208 table. Otherwise utf8CharAt takes it character by character, visible ones are copied,
// hidden ones become code escapes, and bytes that form no character become hex escapes. The
// functions share no state and only append to the caller's string.
constexpr char kHex[] = "0123456789abcdef";

void appendByte(std::string& out, unsigned char u) {
    out += "\\x";
    out += kHex[u >> 4];
    out += kHex[u & 15];
}

void appendCodeEscape(std::string& out, char32_t code) {
    static constexpr char kUpper[] = "0123456789ABCDEF";
    out += "\\u{";
    int shift = code > 0xFFFF ? 20 : 12;
    for (; shift >= 0; shift -= 4) out += kUpper[(code >> shift) & 15];
    out += '}';
}

// Has no four-byte form: the codes passed here come from the 16-bit table or the half-width
// katakana range. 0xFF61 becomes EF BD A1.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool isShiftJisLead(unsigned char u) noexcept { return (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xEF); }

// The character of a Shift-JIS pair, 0 when it encodes none of JIS X 0208.
char32_t shiftJisPair(unsigned char lead, unsigned char trail) noexcept {
    if (trail < 0x40 || trail > 0xFC || trail == 0x7F) return 0;
    // Each lead byte covers two rows, and the trail byte picks one. The second formula continues
    // the first across the gap in lead bytes: 0x9F covers rows 61 and 62, 0xE0 rows 63 and 64. For
    // 0x82 0xA0 the odd row is 3, the trail selects row 4, and the cell is 0xA0 - 0x9E = 2.
    const std::size_t first = lead <= 0x9F ? 2 * (lead - 0x81u) + 1 : 2 * (lead - 0xC1u) + 1;  // odd row
    const bool even = trail >= 0x9F;
    const std::size_t row = first + (even ? 1 : 0);
    // In an odd row the trail bytes skip 0x7F, so those above it move down by one: 0x7E is cell 63
    // and 0x80 is cell 64.
    const std::size_t cell = even ? trail - 0x9Eu : trail - 0x3Fu - (trail > 0x7F ? 1u : 0u);
    // Keeps the table index in range; leads from 0xEB up would give rows past 84.
    if (row < 1 || row > kJisRows || cell < 1 || cell > kJisCells) return 0;
    return kJisX0208[(row - 1) * kJisCells + (cell - 1)];
}

// Whether `text` holds a byte past ASCII and reads whole as Shift-JIS and not
// as UTF-8. A note's text may end inside a character: the cut tail counts as
// neither evidence nor fault.
bool readsAsShiftJisOnly(std::string_view text) noexcept {
    bool utf8 = true;
    bool wide = false;
    for (std::size_t i = 0; i < text.size() && utf8;) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            ++i;
            continue;
        }
        wide = true;
        const Utf8Char c = utf8CharAt(text.substr(i));
        if (c.length == 0) {
            // A lead byte whose character the cut left incomplete.
            const std::size_t need = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : u >= 0xC2 ? 2 : 0;
            // A text ending in E3 81 lacks one byte of a three-byte character, so it still passes
            // as UTF-8. If what follows the lead is no continuation byte, the text is not UTF-8.
            bool tail = need != 0 && i + need > text.size();
            for (std::size_t k = i + 1; tail && k < text.size(); ++k)
                tail = (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80;
            if (!tail) utf8 = false;
            break;
        }
        i += c.length;
    }
    // Plain ASCII and valid UTF-8 stop here; UTF-8 wins when both readings would fit.
    if (!wide || utf8) return false;
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        // Bytes 0xA1 to 0xDF are half-width katakana, which take a single byte in Shift-JIS.
        if (u < 0x80 || (u >= 0xA1 && u <= 0xDF)) {
            ++i;
        } else if (isShiftJisLead(u)) {
            if (i + 1 == text.size()) return true;  // cut after the lead byte
            if (shiftJisPair(u, static_cast<unsigned char>(text[i + 1])) == 0) return false;
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

void appendAscii(std::string& out, unsigned char u) {
    if (u >= 0x20 && u < 0x7F)
        out += static_cast<char>(u);
    else
        appendByte(out, u);
}

void appendShiftJis(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            appendAscii(out, u);
            ++i;
        } else if (u >= 0xA1 && u <= 0xDF) {
            // The single bytes map in order onto the block from U+FF61: 0xB1 becomes U+FF71.
            appendUtf8(out, 0xFF61 + (u - 0xA1u));  // half-width katakana
            ++i;
        } else if (i + 1 < text.size() && shiftJisPair(u, static_cast<unsigned char>(text[i + 1])) != 0) {
            appendUtf8(out, shiftJisPair(u, static_cast<unsigned char>(text[i + 1])));
            i += 2;
        } else {
            // Reached by a lead byte at the very end of a cut text, whose partner is gone.
            appendByte(out, u);
            ++i;
        }
    }
}

}  // namespace

// Decodes the first character strictly. Callers take length 0 as no valid character here, which
// covers empty, cut and malformed input. The lead byte sets the length and the top bits, and each
// further byte adds six: E3 81 82 goes from 0x3 over 0xC1 to 0x3042.
Utf8Char utf8CharAt(std::string_view s) noexcept {
    if (s.empty()) return {};
    const auto b = static_cast<unsigned char>(s[0]);
    if (b < 0x80) return {b, 1};
    std::size_t n = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;  // range of the second byte
    char32_t code = 0;
    // Starts at C2, since C0 and C1 could only begin overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        code = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;  // no overlong forms
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        code = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        // Keeps the code at or below U+10FFFF, the last code point.
        if (b == 0xF4) hi = 0x8F;
    } else {
        return {};
    }
    // Must come before the second byte is read.
    if (s.size() < n) return {};
    const auto second = static_cast<unsigned char>(s[1]);
    if (second < lo || second > hi) return {};
    for (std::size_t i = 1; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return {};
        code = (code << 6) | (c & 0x3F);
    }
    return {code, n};
}

bool isHiddenCharacter(char32_t c) noexcept {
    return (c >= 0x80 && c <= 0x9F) ||      // C1 controls
           c == 0xAD ||                     // soft hyphen
           c == 0x61C || c == 0x180E ||     // Arabic letter mark, Mongolian vowel separator
           (c >= 0x200B && c <= 0x200F) ||  // zero-width characters, left-to-right and right-to-left marks
           (c >= 0x2028 && c <= 0x202E) ||  // line and paragraph separators, bidirectional embeddings
           (c >= 0x2060 && c <= 0x206F) ||  // word joiner, invisible operators, bidirectional isolates
           c == 0xFEFF ||                   // zero-width no-break space (a byte-order mark)
           (c >= 0xFFF9 && c <= 0xFFFB) ||  // interlinear annotation
           (c >= 0xE0000 && c <= 0xE007F);  // tags
}

void appendShown(std::string& out, std::string_view text) {
    // Decided once for the whole text, because the same bytes can mean different characters in the
    // two encodings.
    if (readsAsShiftJisOnly(text)) {
        appendShiftJis(out, text);
        return;
    }
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            appendAscii(out, u);
            ++i;
            continue;
        }
        const Utf8Char c = utf8CharAt(text.substr(i));
        if (c.length == 0) {
            appendByte(out, u);
            // Moves on by one byte only, so a valid character right after a bad byte is still
            // found: FF 41 shows as \xffA.
            ++i;
        } else {
            if (isHiddenCharacter(c.code))
                appendCodeEscape(out, c.code);
            else
                out.append(text.substr(i, c.length));
            i += c.length;
        }
    }
}

std::string shownText(std::string_view text) {
    std::string out;
    // A starting size only; an escaped byte grows to four characters.
    out.reserve(text.size());
    appendShown(out, text);
    return out;
}

}  // namespace vorlix
