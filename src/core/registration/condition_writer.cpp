// SPDX-License-Identifier: MIT
#include "registration/condition_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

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

namespace {

void appendInt(std::string& out, std::int32_t value) {
    std::array<char, 12> buf;
    const auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    (void)ec;
    out.append(buf.data(), ptr);
}

void appendValue(std::string& out, double value) {
    out.push_back(',');
    appendFixed3(out, value);
}

constexpr std::string_view kEol = "\r\n";

}  // namespace

std::int32_t spindleValue(std::int32_t spindleSpeed, double factor) noexcept {
    const double product = static_cast<double>(spindleSpeed) * factor;
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // 0 × inf is NaN: no speed at all, so it takes the same 1 as a zero product.
    if (std::isnan(product)) return 1;
    if (product >= static_cast<double>(kMax)) return kMax;
    // Files give no negative speed; callers that do still get a defined value.
    if (product <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    const auto truncated = static_cast<std::int32_t>(product);
    return truncated == 0 ? 1 : truncated;
}

void writeConditionBlock(const ConditionBlock& block, const CalcTable& table, std::string& out,
                         const OutputDrain& drain, std::size_t drainAt) {
    auto recordDone = [&] {
        if (drain && out.size() >= drainAt) drain(out);
    };
    for (const std::string& material : block.workMaterials) {
        for (int c = 1; c <= kCalcColumns; ++c) {
            const CalcColumn& col = table.column(c);
            if (!col.usable()) continue;
            out.append("[COND]\r\nwork-mat=").append(material).append(kEol);
            out.append("prcscls=");
            appendInt(out, col.processClass);
            out.append("\r\ndown-flag=0\r\npitch-flag=0\r\n");
            if (col.ncRowsComplete == 1) {
                out.append(
                    "#cut-cond,cut-dia,tls-tukilen,spindl,cutfeed,aprfeed,extfeed,"
                    "pfdfeed,sldfeed,slowdnhgt\r\n");
                for (const CuttingRow& r : block.cuttingRows) {
                    out.append("nc-cond");
                    appendValue(out, r.diameter);
                    appendValue(out, col.row(8) * r.diameter);
                    out.push_back(',');
                    appendInt(out, spindleValue(r.spindleSpeed, col.row(1)));
                    for (int k = 2; k <= 6; ++k) appendValue(out, col.row(k) * r.feedRate);
                    appendValue(out, col.row(7) * r.diameter);
                    out.append(kEol);
                    recordDone();
                }
            }
            if (col.calRowsComplete == 1) {
                out.append("#cal-cond,cut-dia,tls-tukilen,d-pitch,h-pitch,scltol,thick\r\n");
                for (const CuttingRow& r : block.cuttingRows) {
                    out.append("cal-cond");
                    appendValue(out, r.diameter);
                    appendValue(out, col.row(8) * r.diameter);
                    appendValue(out, col.row(9) * r.diameter);
                    appendValue(out, col.row(10) * r.diameter);
                    appendValue(out, col.row(11));
                    appendValue(out, col.row(12));
                    out.append(kEol);
                    recordDone();
                }
            }
        }
    }
}

}  // namespace vorlix
