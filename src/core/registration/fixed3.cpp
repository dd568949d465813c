// SPDX-License-Identifier: MIT
#include "registration/fixed3.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vorlix {

namespace {

// printf "%.3f" for 0 <= value < 9e15, exactly and without the general
// formatter: value = m * 2^e, so value * 1000 = (m * 125) * 2^(e + 3) with
// m * 125 < 2^60, and the rounding of the dropped bits is decided on integers,
// ties to even as the C library does.
bool appendFixed3Fast(std::string& out, double value) {
    if (!(value >= 0.0) || std::signbit(value) || value >= 9e15) return false;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const auto biased = static_cast<int>(bits >> 52);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t mantissa = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int exponent = (biased == 0 ? -1074 : biased - 1075) + 3;
    const std::uint64_t scaled = mantissa * 125;
    std::uint64_t thousandths = 0;
    if (exponent >= 0) {
        thousandths = scaled << exponent;  // below 9e18: no bits lost
    } else if (exponent > -64) {
        const auto shift = static_cast<unsigned>(-exponent);
        thousandths = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (thousandths & 1) != 0)) ++thousandths;
    }  // else below 2^-4 thousandths: rounds to 0
    std::array<char, 24> buf;
    auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), thousandths / 1000);
    (void)ec;
    const auto decimals = static_cast<unsigned>(thousandths % 1000);
    *ptr++ = '.';
    *ptr++ = static_cast<char>('0' + decimals / 100);
    *ptr++ = static_cast<char>('0' + decimals / 10 % 10);
    *ptr++ = static_cast<char>('0' + decimals % 10);
    out.append(buf.data(), ptr);
    return true;
}

}  // namespace

void appendFixed3(std::string& out, double value) {
    if (appendFixed3Fast(out, value)) return;
    // to_chars with a precision is printf in the "C" locale, whatever the
    // process locale is; 1e308 needs 309 digits plus sign, point and decimals.
    std::array<char, 330> buf;
    const auto [ptr, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 3);
    (void)ec;
    out.append(buf.data(), ptr);
}

}  // namespace vorlix
