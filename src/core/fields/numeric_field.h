// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlix {

// A field is numeric when it is non-empty and made of "0123456789." only.
bool isNumericField(std::string_view field) noexcept;

// The longest leading decimal of a numeric field, read as strtod reads it in
// the "C" locale: "1.2.3" is 1.2, "5." is 5, "." is 0; nothing when that is
// not a finite number (more digits than a double holds), since no such value
// may reach a condition file.
std::optional<double> decimalValue(std::string_view field) noexcept;

// The leading digits of a numeric field as an integer ("150.7" is 150, "." is
// 0); nothing when they do not fit a 32-bit signed integer.
std::optional<std::int32_t> integerValue(std::string_view field) noexcept;

// The field from `p` to the next comma or `end`, read in one pass as
// isNumericField and then decimalValue or integerValue read it: nothing when
// it is no number. `p` is left on that comma or `end` when there is a value,
// and where reading stopped when there is none.
std::optional<double> scanDecimalField(const char*& p, const char* end) noexcept;
// `point`, when given, is set when the field holds a point («150.7», «20.000»).
std::optional<std::int32_t> scanIntegerField(const char*& p, const char* end, bool* point = nullptr) noexcept;

}  // namespace vorlix
