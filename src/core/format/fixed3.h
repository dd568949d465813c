// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorlix {

// Room putFixed3 needs after its pointer: 1e308 has 309 digits, then sign,
// point and decimals.
inline constexpr std::size_t kFixed3Room = 330;
// Room putInt32 needs after its pointer.
inline constexpr std::size_t kInt32Room = 16;

namespace fixed3_detail {

// The fast path's range by bits: from 2^-13 to the last double below
// 999999.999, whose double lies within 10^-10 of it, so every number in the
// range has fewer than 10^9 thousandths.
inline constexpr std::uint64_t kShortLowBits = std::bit_cast<std::uint64_t>(0x1p-13);
inline constexpr std::uint64_t kShortSpan = std::bit_cast<std::uint64_t>(999999.999) - kShortLowBits;

// value × 1000 rounded as printf rounds it, from the bits of 2^-13 <= value <
// 2^20. value = m × 2^(b - 1075) with m = 2^52 + fraction, so value × 1000 =
// (m × 125) × 2^-(1072 - b), a shift from 30 (b = 1042) to 63 (b = 1009).
// Ties to even without a branch on the data: adding half - 1 and the lowest
// kept bit carries into the kept bits exactly when the dropped bits exceed a
// half, or equal it with the kept bits odd. m × 125 < 2^60, so nothing
// overflows.
inline std::uint32_t shortThousandths(std::uint64_t bits) noexcept {
    const std::uint64_t scaled = ((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) * 125;
    const unsigned shift = 1072u - static_cast<unsigned>(bits >> 52);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    return static_cast<std::uint32_t>((scaled + (half - 1) + ((scaled >> shift) & 1)) >> shift);
}

// The digits of each n < 1000 as characters, the most significant in the
// lowest byte.
inline constexpr std::array<std::uint32_t, 1000> kDigitTriples = [] {
    std::array<std::uint32_t, 1000> table{};
    for (std::uint32_t n = 0; n < 1000; ++n)
        table[n] = (n % 10 + '0') << 16 | (n / 10 % 10 + '0') << 8 | (n / 100 + '0');
    return table;
}();

// Stores the low N bytes of `bytes`, lowest first, whatever the machine's order.
template <std::size_t N>
void storeLow(char* out, std::uint64_t bytes) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &bytes, N);
    } else {
        for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<char>(bytes >> (8 * i));
    }
}

// The digits of n < 10^6 without leading zeros; writes eight bytes. Two
// table loads give all six digits, zero-padded, in one register, where the
// count of '0' bytes below the first other digit is the count of leading
// zeros (the last digit always stays).
inline char* putSixDigits(char* out, std::uint32_t n) noexcept {
    const std::uint64_t six = kDigitTriples[n / 1000] | std::uint64_t{kDigitTriples[n % 1000]} << 24;
    constexpr std::uint64_t kZeros = 0x3030'3030'3030ull;
    const auto zeroBits =
        static_cast<unsigned>(std::countr_zero((six - kZeros) | std::uint64_t{1} << 40)) & ~7u;
    storeLow<8>(out, six >> zeroBits);
    return out + 6 - (zeroBits >> 3);
}

// A number of fewer than 10^9 thousandths.
inline char* putShortFixed3(char* out, double value, std::uint64_t bits) noexcept {
    // Any integer r less than a half from value × 1000 is its rounding, and
    // no tie. Below 2^30 the product in doubles, p, lies within 2^-23 of the
    // exact one; adding and taking away 2^52 leaves an integer within 1 of p
    // in any rounding mode; p - r is exact wherever it is below a half (a
    // fused multiply-subtract is nearer still). So |p - r| < 0.5 - 2^-20
    // proves r, and only a product near a half, ties included, takes the
    // exact arithmetic.
    const double p = value * 1000.0;
    const double r = (p + 0x1p52) - 0x1p52;
    std::uint32_t t = static_cast<std::uint32_t>(r);
    if (!(std::fabs(p - r) < 0.5 - 0x1p-20)) [[unlikely]]
        t = shortThousandths(bits);
    const std::uint32_t units = t / 1000;
    out = putSixDigits(out, units);
    storeLow<4>(out, kDigitTriples[t - units * 1000] << 8 | '.');
    return out + 4;
}

// The numbers outside the fast path's range.
char* putOtherFixed3(char* out, double value) noexcept;
char* putOtherInt32(char* out, std::int32_t value) noexcept;

}  // namespace fixed3_detail

// Writes `value` as printf "%.3f" writes it in the "C" locale, whatever the
// process locale is, and returns the end of what it wrote. `out` must have
// kFixed3Room bytes of room; bytes past the returned end may be overwritten.
// Inline, so that the loops writing records keep their operands in registers
// and overlap one number's work with the next one's.
inline char* putFixed3(char* out, double value) noexcept {
    // One unsigned comparison of the bits takes every length and feed a shop
    // uses and leaves out zero, the sign bit, infinities and NaNs: the order of
    // the patterns of non-negative doubles is that of their values, and all
    // others lie above them.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (bits - fixed3_detail::kShortLowBits < fixed3_detail::kShortSpan)
        return fixed3_detail::putShortFixed3(out, value, bits);
    return fixed3_detail::putOtherFixed3(out, value);
}

// The number of bytes putFixed3 writes for `value`, found without writing
// the digits where the fast path takes it.
inline std::size_t fixed3Length(double value) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (bits - fixed3_detail::kShortLowBits < fixed3_detail::kShortSpan) [[likely]] {
        const double p = value * 1000.0;
        const double r = (p + 0x1p52) - 0x1p52;
        std::uint32_t t = static_cast<std::uint32_t>(r);
        if (!(std::fabs(p - r) < 0.5 - 0x1p-20)) [[unlikely]]
            t = fixed3_detail::shortThousandths(bits);
        const std::uint32_t units = t / 1000;
        return std::size_t{5} + (units >= 10) + (units >= 100) + (units >= 1000) + (units >= 10000) +
               (units >= 100000);
    }
    char buf[kFixed3Room];
    return static_cast<std::size_t>(fixed3_detail::putOtherFixed3(buf, value) - buf);
}

// Writes `value` as printf "%d" does; `out` must have kInt32Room bytes of room.
inline char* putInt32(char* out, std::int32_t value) noexcept {
    if (value >= 0 && value < 1'000'000)
        return fixed3_detail::putSixDigits(out, static_cast<std::uint32_t>(value));
    return fixed3_detail::putOtherInt32(out, value);
}

// The number of bytes putInt32 writes for `value`: the digits of its
// magnitude from the position of its highest bit, corrected by one compare.
inline std::size_t int32Length(std::int32_t value) noexcept {
    static constexpr std::uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};
    const std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // 1233 / 4096 is just above log10(2): bits × that is the digits, or one too many.
    const auto guess = static_cast<std::size_t>((std::bit_width(magnitude | 1u) * 1233u) >> 12);
    const std::size_t digits = guess + std::size_t{(magnitude | 1u) >= kPowers[guess]};
    return digits + std::size_t{value < 0};
}

}  // namespace vorlix
