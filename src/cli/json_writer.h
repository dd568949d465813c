// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix::cli {

// `bytes` as a JSON string, quotes included. Valid UTF-8 is copied as it is;
// each byte that is not part of a valid UTF-8 sequence is written \u00XX (the
// byte's value), so a name in any encoding gives valid JSON and a valid name
// never holds such an escape for U+0080..U+00FF; control characters, DEL,
// the quote and the backslash are escaped.
std::string jsonString(std::string_view bytes);

// One JSON object on one line, its members in the order added.
class JsonLine {
public:
    explicit JsonLine(std::string_view event);
    JsonLine& add(std::string_view key, std::string_view value);
    JsonLine& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    JsonLine& add(std::string_view key, const std::string& value) {
        return add(key, std::string_view(value));
    }
    // A string, or null when empty.
    JsonLine& addOrNull(std::string_view key, std::string_view value);
    JsonLine& add(std::string_view key, std::int64_t value);
    JsonLine& add(std::string_view key, std::uint64_t value);
    JsonLine& add(std::string_view key, int value) { return add(key, static_cast<std::int64_t>(value)); }
    JsonLine& add(std::string_view key, bool value);
    // `json`, already a JSON value (an array, a number), as it is.
    JsonLine& addJson(std::string_view key, std::string_view json) { return raw(key, json); }
    // The object and its line end.
    std::string text() const { return text_ + "}\n"; }

private:
    JsonLine& raw(std::string_view key, std::string_view json);
    std::string text_;
};

}  // namespace vorlix::cli
