// SPDX-License-Identifier: MIT
#include "fields/numeric_field.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vorlix {

bool isNumericField(std::string_view field) noexcept {
    if (field.empty()) return false;
    for (char c : field)
        if ((c < '0' || c > '9') && c != '.') return false;
    return true;
}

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
        if (intPart.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
        return 0.0;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int32_t> integerValue(std::string_view field) noexcept {
    const std::size_t digits = field.find('.');
    const std::string_view lead = field.substr(0, digits);
    if (lead.empty()) return 0;  // «.5» converts to 0
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(lead.data(), lead.data() + lead.size(), value);
    if (ec != std::errc{} || ptr != lead.data() + lead.size()) return std::nullopt;
    return value;
}

}  // namespace vorlix
