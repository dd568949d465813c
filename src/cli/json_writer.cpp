// SPDX-License-Identifier: MIT
#include "json_writer.h"

#include "fields/shown_text.h"

namespace vorlix::cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void escapeByte(std::string& out, unsigned char b) {
    out += "\\u00";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
}

}  // namespace

std::string jsonString(std::string_view bytes) {
    std::string out = "\"";
    // The step is taken in the body, because a UTF-8 character moves on by its whole length and
    // any other byte by one.
    for (std::size_t i = 0; i < bytes.size();) {
        // Where char is signed, a byte from 0x80 up would be negative and fail the test below.
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80) {
            const std::size_t n = utf8CharAt(bytes.substr(i)).length;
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

// The comma can lead unconditionally because the constructor has already written the event member.
// A key added twice appears twice.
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

// A string literal converts to bool before it converts to string_view, so the const char* overload
// in the header must stay.
JsonLine& JsonLine::add(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }

}  // namespace vorlix::cli
