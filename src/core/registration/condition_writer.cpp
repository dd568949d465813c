// SPDX-License-Identifier: MIT
#include "registration/condition_writer.h"

#include "registration/fixed3.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace vorlix {

namespace {

// Formats one block of work materials and cutting rows as CR LF text, using the usable columns of
// the calculation table. writeConditionBlock nests material, column and row, so the same rows are
// worked out again for every pair of material and usable column. The small helpers all append to
// the caller's string, and only the drain empties it. Spindle speeds pass through spindleValue and
// come out as integers; the other numbers go through appendFixed3 once the record is known to be
// finite.
void appendInt(std::string& out, std::int32_t value) {
    std::array<char, 12> buf;
    const auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    (void)ec;
    out.append(buf.data(), ptr);
}

// The comma goes in front of the value, so a record is its tag followed by values and never ends
// in a comma.
void appendValue(std::string& out, double value) {
    out.push_back(',');
    appendFixed3(out, value);
}

constexpr std::string_view kEol = "\r\n";

// A product can overflow (1e300 × 1e10); the CAM system would read "inf" as a
// number, so a record holding one is left out.
template <std::size_t N>
bool allFinite(const double (&values)[N]) noexcept {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

std::int32_t spindleValue(std::int32_t spindleSpeed, double factor) noexcept {
    const double product = static_cast<double>(spindleSpeed) * factor;
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // 0 × inf is NaN: no speed at all, so it takes the same 1 as a zero product.
    if (std::isnan(product)) return 1;
    // The range checks must come before the cast, because converting a double outside the 32-bit
    // range is undefined; an infinite product ends here or in the check below.
    if (product >= static_cast<double>(kMax)) return kMax;
    // Files give no negative speed; callers that do still get a defined value.
    if (product <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    // 1000 × 0.0129 is about 12.9 and gives 12; 3 × 0.2 gives 0 and so 1, as does a product of
    // -0.5.
    const auto truncated = static_cast<std::int32_t>(product);
    return truncated == 0 ? 1 : truncated;
}

void writeConditionBlock(const ConditionBlock& block, const CalcTable& table, std::string& out,
                         const OutputDrain& drain, std::size_t drainAt) {
    // Runs after a whole record, so the drain never gets part of a line; text left at the end
    // stays in `out` for the caller.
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
                    const double d = r.diameter;
                    const double f = r.feedRate;
                    // In the order of the head line, except that the integer spindle speed is
                    // missing: it is written between values[0] and values[1].
                    const double values[] = {col.row(8) * d, col.row(2) * f, col.row(3) * f, col.row(4) * f,
                                             col.row(5) * f, col.row(6) * f, col.row(7) * d};
                    // The diameter is printed too but is not in the array, hence its own check.
                    if (!std::isfinite(d) || !allFinite(values)) continue;
                    out.append("nc-cond");
                    appendValue(out, d);
                    appendValue(out, values[0]);
                    out.push_back(',');
                    appendInt(out, spindleValue(r.spindleSpeed, col.row(1)));
                    for (std::size_t k = 1; k < std::size(values); ++k) appendValue(out, values[k]);
                    out.append(kEol);
                    recordDone();
                }
            }
            if (col.calRowsComplete == 1) {
                out.append("#cal-cond,cut-dia,tls-tukilen,d-pitch,h-pitch,scltol,thick\r\n");
                for (const CuttingRow& r : block.cuttingRows) {
                    const double d = r.diameter;
                    // Rows 11 and 12 are taken as they stand; rows 8 to 10 scale with the
                    // diameter.
                    const double values[] = {d,           col.row(8) * d, col.row(9) * d, col.row(10) * d,
                                             col.row(11), col.row(12)};
                    if (!allFinite(values)) continue;
                    out.append("cal-cond");
                    for (double v : values) appendValue(out, v);
                    out.append(kEol);
                    recordDone();
                }
            }
        }
    }
}

}  // namespace vorlix
