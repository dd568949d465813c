// SPDX-License-Identifier: MIT
#include "format/fixed3.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vorlix {

namespace {

// The eight decimal digits of n < 10^8 as byte values 0 to 9, the most
// significant in the lowest byte, computed in one register: the halves of
// 10^4, then of 10^2, then of 10, by multiplying with scaled reciprocals.
constexpr std::uint64_t digitBytes(std::uint32_t n) noexcept {
    const std::uint64_t high = n / 10000;
    const std::uint64_t merged = high | (static_cast<std::uint64_t>(n - high * 10000) << 32);
    const std::uint64_t hundreds = ((merged * 10486) >> 20) & 0x0000007F'0000007Full;
    const std::uint64_t pairs = ((merged - 100 * hundreds) << 16) + hundreds;
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F'000F000Full;
    return tens + ((pairs - 10 * tens) << 8);
}

constexpr std::uint64_t kZeroDigits = 0x30303030'30303030ull;

// Number of leading zero digits in digitBytes' result.
constexpr int leadingZeros(std::uint64_t digits) noexcept { return std::countr_zero(digits) >> 3; }

using fixed3_detail::storeLow;

static_assert(digitBytes(12345678) == 0x08070605'04030201ull);

// value × 1000 rounded to an integer as printf rounds it, for 0 <= value <
// 9e15: value = m × 2^e, so value × 1000 = (m × 125) × 2^(e + 3) with
// m × 125 < 2^60, and the dropped bits decide the rounding, ties to even.
std::uint64_t thousandths(double value) noexcept {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const auto biased = static_cast<int>(bits >> 52);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t mantissa = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int exponent = (biased == 0 ? -1074 : biased - 1075) + 3;
    const std::uint64_t scaled = mantissa * 125;
    if (exponent >= 0) return scaled << exponent;  // below 9e18: no bits lost
    if (exponent <= -64) return 0;                 // below 2^-4 thousandths
    const auto shift = static_cast<unsigned>(-exponent);
    std::uint64_t result = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (result & 1) != 0)) ++result;
    return result;
}

// The digits of 1 <= n < 10^8 without leading zeros.
char* putLeading(char* out, std::uint32_t n) noexcept {
    const std::uint64_t digits = digitBytes(n);
    const int zeros = leadingZeros(digits);
    storeLow<8>(out, (digits + kZeroDigits) >> (8 * zeros));
    return out + 8 - zeros;
}

}  // namespace

namespace fixed3_detail {

char* putOtherFixed3(char* out, double value) noexcept {
    if (value < 0x1p-13 && value >= 0.0 && !std::signbit(value)) {  // 0 and tiny numbers round to 0
        std::memcpy(out, "0.000", 5);
        return out + 5;
    }
    if (!(value >= 0.0) || std::signbit(value) || value >= 9e15) {
        // to_chars with a precision is printf in the "C" locale.
        return std::to_chars(out, out + kFixed3Room, value, std::chars_format::fixed, 3).ptr;
    }
    // 999999.999 and up: at least 10^8 thousandths.
    const std::uint64_t t = thousandths(value);
    std::uint64_t high = t / 100'000'000;
    if (high < 100'000'000) {
        out = putLeading(out, static_cast<std::uint32_t>(high));
    } else {
        out = putLeading(out, static_cast<std::uint32_t>(high / 100'000'000));
        storeLow<8>(out, digitBytes(static_cast<std::uint32_t>(high % 100'000'000)) + kZeroDigits);
        out += 8;
    }
    const std::uint64_t low = digitBytes(static_cast<std::uint32_t>(t % 100'000'000)) + kZeroDigits;
    storeLow<8>(out, low);
    out[5] = '.';
    storeLow<4>(out + 6, low >> 40);
    return out + 9;
}

char* putOtherInt32(char* out, std::int32_t value) noexcept {
    if (value < 0 || value >= 100'000'000) return std::to_chars(out, out + kInt32Room, value).ptr;
    const std::uint64_t digits = digitBytes(static_cast<std::uint32_t>(value));
    const int zeros = leadingZeros(digits);  // a million and up: one leading zero at most
    storeLow<8>(out, (digits + kZeroDigits) >> (8 * zeros));
    return out + 8 - zeros;
}

}  // namespace fixed3_detail

}  // namespace vorlix
