// SPDX-License-Identifier: MIT
#include "shell_quote.h"

#include <cstddef>

namespace vorlix::cli {
namespace {

constexpr bool isContinuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at the start of `s`, 0 when
// it is not one or is a control character (C0, DEL, or C1, U+0080-U+009F).
std::size_t printableLength(std::string_view s) noexcept {
    const auto b = static_cast<unsigned char>(s[0]);
    if (b < 0x20 || b == 0x7F) return 0;
    if (b < 0x80) return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    const auto second = static_cast<unsigned char>(s[1]);
    if (second < lo || second > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (!isContinuation(static_cast<unsigned char>(s[i]))) return 0;
    if (b == 0xC2 && second <= 0x9F) return 0;  // C1 controls: "\xC2\x9B" is a CSI to some terminals
    return n;
}

bool isPlain(std::string_view name) noexcept {
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = printableLength(name.substr(i));
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void appendOctal(std::string& out, unsigned char c) {
    out += '\\';
    out += static_cast<char>('0' + ((c >> 6) & 7));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::string shellQuoted(std::string_view name) {
    if (isPlain(name)) return std::string(name);
    std::string out = "$'";
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = printableLength(name.substr(i));
        if (n != 0) {
            const char c = name[i];
            if (c == '\\' || c == '\'') out += '\\';
            out.append(name.substr(i, n));
            i += n;
            continue;
        }
        const auto c = static_cast<unsigned char>(name[i++]);
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: appendOctal(out, c); break;
        }
    }
    out += '\'';
    return out;
}

}  // namespace vorlix::cli
