// SPDX-License-Identifier: MIT
#include "fields/numeric_field.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <system_error>

namespace vorlix {

// Turns the text of numeric fields into doubles and 32-bit integers, independent of locale. A
// caller that has already cut out a field checks it with isNumericField and then converts it with
// decimalValue or integerValue. A caller walking a line uses the two scan functions instead, which
// check and convert in one pass and move its pointer along. scanDecimalField does its own
// arithmetic while that is exact and otherwise hands the same characters to decimalValue, so both
// routes agree.
bool isNumericField(std::string_view field) noexcept {
    if (field.empty()) return false;
    for (char c : field)
        if ((c < '0' || c > '9') && c != '.') return false;
    return true;
}

// Expects a field that passed isNumericField: from_chars stops at the first character it cannot
// use, and the stop position is ignored here.
std::optional<double> decimalValue(std::string_view field) noexcept {
    // Only the part before a second point is a number: «1.2.3» reads as «1.2».
    const std::size_t firstDot = field.find('.');
    if (firstDot != std::string_view::npos) {
        const std::size_t secondDot = field.find('.', firstDot + 1);
        if (secondDot != std::string_view::npos) field = field.substr(0, secondDot);
    }
    double value = 0.0;
    const auto [ptr, ec] =
        std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::fixed);
    (void)ptr;
    if (ec == std::errc::invalid_argument) return 0.0;  // «.» has no digits
    if (ec == std::errc::result_out_of_range) {
        // Without sign or exponent, out of range is overflow when an integer
        // digit other than zero stands before the point, underflow otherwise.
        const std::string_view intPart = field.substr(0, field.find('.'));
        // A 1 with 400 zeros behind it overflows and gives nothing; «0.» followed by 400 zeros and
        // a 1 has only zeros before the point and becomes 0.
        if (intPart.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
        return 0.0;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int32_t> integerValue(std::string_view field) noexcept {
    const std::size_t digits = field.find('.');
    // Without a point `digits` is npos, and substr then takes the whole field.
    const std::string_view lead = field.substr(0, digits);
    if (lead.empty()) return 0;  // «.5» converts to 0
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(lead.data(), lead.data() + lead.size(), value);
    // Refuses a value that does not fit, such as 2147483648, and a lead that was not read to its
    // end.
    if (ec != std::errc{} || ptr != lead.data() + lead.size()) return std::nullopt;
    return value;
}

namespace {

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

std::optional<double> scanDecimalField(const char*& p, const char* end) noexcept {
    const char* const start = p;
    std::uint64_t mantissa = 0;
    std::size_t decimals = 0;
    bool point = false;
    bool ended = false;  // a second point ends the number: «1.2.3» is 1.2
    bool exact = true;
    for (; p != end && *p != ','; ++p) {
        const char c = *p;
        if (isDigit(c)) {
            if (ended) continue;
            // Below this bound, 900719925474099, one more digit keeps the mantissa under 2^53,
            // where a double holds each integer exactly. Past it the loop still runs on, to check
            // the remaining characters and bring `p` to the comma.
            if (mantissa >= (std::uint64_t{1} << 53) / 10) {
                exact = false;
                continue;
            }
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            // «20.05» ends with mantissa 2005 and 2 decimals, and 2005 / 100 gives 20.05. Zeros
            // right after the point leave the mantissa at 0 but count as decimals, hence the check
            // against the table's size below.
            decimals += point ? 1 : 0;
        } else if (c == '.') {
            ended = ended || point;
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (p == start) return std::nullopt;
    // Both operands exact, so the one rounding of the division is strtod's.
    if (exact && decimals < std::size(kExactPowersOfTen))
        return static_cast<double>(mantissa) / kExactPowersOfTen[decimals];
    return decimalValue(std::string_view(start, static_cast<std::size_t>(p - start)));
}

std::optional<std::int32_t> scanIntegerField(const char*& p, const char* end, bool* pointSeen) noexcept {
    const char* const start = p;
    std::uint64_t value = 0;
    bool point = false;
    bool fits = true;
    for (; p != end && *p != ','; ++p) {
        const char c = *p;
        if (isDigit(c)) {
            if (point || !fits) continue;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            // Tested after each digit, so `value` is at most 2147483647 before the next one and
            // the 64-bit product cannot overflow.
            fits = value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
        } else if (c == '.') {
            point = true;  // «150.7» is 150
        } else {
            return std::nullopt;
        }
    }
    if (p == start || !fits) return std::nullopt;
    // Written on success only; after a refused field the caller's flag keeps its old value.
    if (pointSeen != nullptr) *pointSeen = point;
    return static_cast<std::int32_t>(value);
}

}  // namespace vorlix
