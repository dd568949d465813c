// SPDX-License-Identifier: MIT
#include "json_writer.h"

namespace vorlix::cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void escapeByte(std::string& out, unsigned char b) {
    out += "\\u00";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
}

// The length of the valid UTF-8 sequence at the start of `s` (which holds a
// byte of 0x80 or above first); 0 when it is none: a stray continuation
// byte, an overlong form, a surrogate, a code point past U+10FFFF, a cut end.
std::size_t utf8Length(std::string_view s) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto continuation = [&](std::size_t i) { return i < s.size() && (at(i) & 0xC0) == 0x80; };
    const unsigned char b = at(0);
    if (b >= 0xC2 && b <= 0xDF) return continuation(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        if (b == 0xE0 && at(1) < 0xA0) return 0;   // overlong
        if (b == 0xED && at(1) >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (b == 0xF0 && at(1) < 0x90) return 0;   // overlong
        if (b == 0xF4 && at(1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

std::string jsonString(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80) {
            const std::size_t n = utf8Length(bytes.substr(i));
            if (n == 0) {
                escapeByte(out, b);
                ++i;
            } else {
                out.append(bytes.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (b < 0x20 || b == 0x7F)
                escapeByte(out, b);
            else
                out += static_cast<char>(b);
        }
        ++i;
    }
    return out + "\"";
}

JsonLine::JsonLine(std::string_view event) : text_("{\"event\":" + jsonString(event)) {}

JsonLine& JsonLine::raw(std::string_view key, std::string_view json) {
    text_.append(",").append(jsonString(key)).append(":").append(json);
    return *this;
}

JsonLine& JsonLine::add(std::string_view key, std::string_view value) { return raw(key, jsonString(value)); }

JsonLine& JsonLine::addOrNull(std::string_view key, std::string_view value) {
    return value.empty() ? raw(key, "null") : add(key, value);
}

JsonLine& JsonLine::add(std::string_view key, std::int64_t value) { return raw(key, std::to_string(value)); }

JsonLine& JsonLine::add(std::string_view key, std::uint64_t value) { return raw(key, std::to_string(value)); }

JsonLine& JsonLine::add(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }

}  // namespace vorlix::cli
