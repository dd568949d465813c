// SPDX-License-Identifier: MIT
#include "format/fixed3.h"

#include <array>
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

// Stores the low bytes of `bytes`, lowest first, whatever the machine's order.
template <std::size_t N>
void store(char* out, std::uint64_t bytes) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &bytes, N);
    } else {
        for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<char>(bytes >> (8 * i));
    }
}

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
    store<8>(out, (digits + kZeroDigits) >> (8 * zeros));
    return out + 8 - zeros;
}

// The three digits of each n < 1000 in the low bytes, the most significant
// first, and in the high byte how many of them are left without leading
// zeros (0 keeps one): one load turns three digits into text.
constexpr std::array<std::uint32_t, 1000> kTriples = [] {
    std::array<std::uint32_t, 1000> table{};
    for (std::uint32_t n = 0; n < 1000; ++n) {
        const std::uint32_t length = n >= 100 ? 3 : n >= 10 ? 2 : 1;
        table[n] = (length << 24) | ((n % 10 + '0') << 16) | ((n / 10 % 10 + '0') << 8) | (n / 100 + '0');
    }
    return table;
}();

static_assert(kTriples[7] == 0x01373030u && kTriples[305] == 0x03353033u);

// The digits of n < 1000 without leading zeros; writes four bytes.
char* putShortTriple(char* out, std::uint32_t n) noexcept {
    const std::uint32_t entry = kTriples[n];
    const std::uint32_t length = entry >> 24;
    store<4>(out, (entry & 0x00FFFFFFu) >> (8 * (3 - length)));
    return out + length;
}

// All three digits of n < 1000; writes four bytes.
char* putTriple(char* out, std::uint32_t n) noexcept {
    store<4>(out, kTriples[n]);
    return out + 3;
}

// The fast path's range by bits: from 2^-13 to the last double below
// 999999.999, whose double lies within 10^-10 of it, so every number in the
// range has fewer than 10^9 thousandths.
constexpr std::uint64_t kShortLowBits = std::bit_cast<std::uint64_t>(0x1p-13);
constexpr std::uint64_t kShortSpan = std::bit_cast<std::uint64_t>(999999.999) - kShortLowBits;

// value × 1000 rounded as printf rounds it, from the bits of 2^-13 <= value <
// 2^20. value = m × 2^(b - 1075) with m = 2^52 + fraction, so value × 1000 =
// (m × 125) × 2^-(1072 - b), a shift from 30 (b = 1042) to 63 (b = 1009).
// Ties to even without a branch on the data: adding half - 1 and the lowest
// kept bit carries into the kept bits exactly when the dropped bits exceed a
// half, or equal it with the kept bits odd. m × 125 < 2^60, so nothing
// overflows.
std::uint32_t shortThousandths(std::uint64_t bits) noexcept {
    const std::uint64_t scaled = ((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) * 125;
    const unsigned shift = 1072u - static_cast<unsigned>(bits >> 52);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    return static_cast<std::uint32_t>((scaled + (half - 1) + ((scaled >> shift) & 1)) >> shift);
}

// The digits of each n < 1000 as byte values 0 to 9, the most significant in
// the lowest byte.
constexpr std::array<std::uint32_t, 1000> kDigitTriples = [] {
    std::array<std::uint32_t, 1000> table{};
    for (std::uint32_t n = 0; n < 1000; ++n) table[n] = (n % 10) << 16 | (n / 10 % 10) << 8 | n / 100;
    return table;
}();

// A number of fewer than 10^9 thousandths: two table loads give the six
// digits of its integer part, zero-padded, in one register, where the count
// of zero bytes below the first digit is the count of leading zeros (the last
// digit always stays); a third load gives the decimals.
char* putShortFixed3(char* out, std::uint64_t bits) noexcept {
    const std::uint32_t t = shortThousandths(bits);
    const std::uint32_t units = t / 1000;
    const std::uint32_t decimals = t - units * 1000;
    const std::uint64_t six = kDigitTriples[units / 1000] | std::uint64_t{kDigitTriples[units % 1000]} << 24;
    const int zeros = leadingZeros(six | std::uint64_t{1} << 40);
    store<8>(out, (six + kZeroDigits) >> (8 * zeros));
    out += 6 - zeros;
    store<4>(out, (kTriples[decimals] << 8) | '.');
    return out + 4;
}

}  // namespace

char* putFixed3(char* out, double value) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // One unsigned comparison of the bits takes every length and feed a shop
    // uses and leaves out zero, the sign bit, infinities and NaNs: the order of
    // the patterns of non-negative doubles is that of their values, and all
    // others lie above them.
    if (bits - kShortLowBits < kShortSpan) return putShortFixed3(out, bits);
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
        store<8>(out, digitBytes(static_cast<std::uint32_t>(high % 100'000'000)) + kZeroDigits);
        out += 8;
    }
    const std::uint64_t low = digitBytes(static_cast<std::uint32_t>(t % 100'000'000)) + kZeroDigits;
    store<8>(out, low);
    out[5] = '.';
    store<4>(out + 6, low >> 40);
    return out + 9;
}

char* putInt32(char* out, std::int32_t value) noexcept {
    if (value >= 0 && value < 1'000'000) {
        const auto n = static_cast<std::uint32_t>(value);
        if (n < 1000) return putShortTriple(out, n);
        return putTriple(putShortTriple(out, n / 1000), n % 1000);
    }
    if (value < 0 || value >= 100'000'000) return std::to_chars(out, out + kInt32Room, value).ptr;
    const std::uint64_t digits = digitBytes(static_cast<std::uint32_t>(value));
    const int zeros = leadingZeros(digits | (std::uint64_t{1} << 56));  // 0 keeps its one digit
    store<8>(out, (digits + kZeroDigits) >> (8 * zeros));
    return out + 8 - zeros;
}

}  // namespace vorlix
