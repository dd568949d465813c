// SPDX-License-Identifier: MIT
#include "format/condition_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "format/fixed3.h"

namespace vorlix {

namespace {

constexpr std::string_view kNcHead =
    "#cut-cond,cut-dia,tls-tukilen,spindl,cutfeed,aprfeed,extfeed,pfdfeed,sldfeed,slowdnhgt\r\n";
constexpr std::string_view kCalHead = "#cal-cond,cut-dia,tls-tukilen,d-pitch,h-pitch,scltol,thick\r\n";

// The longest record: a tag, nine values of the longest form, the line end.
constexpr std::size_t kRecordRoom = 16 + 9 * (kFixed3Room + 1);

// A product can overflow (1e300 × 1e10); the CAM system would read "inf" as a
// number, so a record holding one is left out.
template <typename... Values>
bool finite(Values... values) noexcept {
    return (std::isfinite(values) && ...);
}

char* putText(char* out, std::string_view text) noexcept {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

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

void RecordBuffer::append(std::string_view text) { setEnd(putText(room(text.size()), text)); }

ConditionFormat::ConditionFormat(const CalcTable& table) {
    for (int c = 1; c <= kCalcColumns; ++c) {
        const CalcColumn& from = table.column(c);
        Column& col = columns_[static_cast<std::size_t>(c - 1)];
        col.r = from.values;
        if (from.ncRowsComplete == 1) col.groups[col.groupCount++] = RecordGroup::Nc;
        if (from.calRowsComplete == 1) col.groups[col.groupCount++] = RecordGroup::Cal;
        if (!from.usable()) continue;
        usable_.push_back(c);

        char buf[2 * (kFixed3Room + 1) + kInt32Room];
        col.head.assign("\r\nprcscls=").append(buf, putInt32(buf, from.processClass));
        col.head.append("\r\ndown-flag=0\r\npitch-flag=0\r\n");
        char* p = buf;
        *p++ = ',';
        p = putFixed3(p, from.row(11));
        *p++ = ',';
        p = putFixed3(p, from.row(12));
        col.calTail.assign(buf, p).append("\r\n");
        col.calTailFinite = finite(from.row(11), from.row(12));
    }
}

void ConditionFormat::appendSectionHead(RecordBuffer& out, std::string_view material, int c) const {
    const std::string& head = column(c).head;
    char* p = out.room(32 + material.size() + head.size());
    p = putText(p, "[COND]\r\nwork-mat=");
    p = putText(p, material);
    out.setEnd(putText(p, head));
}

void ConditionFormat::appendGroupHead(RecordBuffer& out, RecordGroup group) {
    out.append(group == RecordGroup::Nc ? kNcHead : kCalHead);
}

void ConditionFormat::appendRecords(RecordBuffer& out, RecordGroup group, int c, const CuttingRow* rows,
                                    std::size_t count) const {
    if (group == RecordGroup::Nc) {
        appendNc(out, column(c), rows, count);
    } else {
        appendCal(out, column(c), rows, count);
    }
}

void ConditionFormat::appendNc(RecordBuffer& out, const Column& col, const CuttingRow* rows,
                               std::size_t count) const {
    const auto& r = col.r;
    for (const CuttingRow* row = rows; row != rows + count; ++row) {
        const double d = row->diameter;
        const double f = row->feedRate;
        const double tukilen = r[7] * d;
        const double cutfeed = r[1] * f;
        const double aprfeed = r[2] * f;
        const double extfeed = r[3] * f;
        const double pfdfeed = r[4] * f;
        const double sldfeed = r[5] * f;
        const double slowdnhgt = r[6] * d;
        if (!finite(d, tukilen, cutfeed, aprfeed, extfeed, pfdfeed, sldfeed, slowdnhgt)) continue;
        char* p = putText(out.room(kRecordRoom), "nc-cond,");
        p = putFixed3(p, d);
        *p++ = ',';
        p = putFixed3(p, tukilen);
        *p++ = ',';
        p = putInt32(p, spindleValue(row->spindleSpeed, r[0]));
        *p++ = ',';
        p = putFixed3(p, cutfeed);
        *p++ = ',';
        p = putFixed3(p, aprfeed);
        *p++ = ',';
        p = putFixed3(p, extfeed);
        *p++ = ',';
        p = putFixed3(p, pfdfeed);
        *p++ = ',';
        p = putFixed3(p, sldfeed);
        *p++ = ',';
        p = putFixed3(p, slowdnhgt);
        p[0] = '\r';
        p[1] = '\n';
        out.setEnd(p + 2);
    }
}

void ConditionFormat::appendCal(RecordBuffer& out, const Column& col, const CuttingRow* rows,
                                std::size_t count) const {
    if (!col.calTailFinite) return;  // every record would hold the same infinite scltol or thick
    const auto& r = col.r;
    for (const CuttingRow* row = rows; row != rows + count; ++row) {
        const double d = row->diameter;
        const double tukilen = r[7] * d;
        const double dPitch = r[8] * d;
        const double hPitch = r[9] * d;
        if (!finite(d, tukilen, dPitch, hPitch)) continue;
        char* p = putText(out.room(kRecordRoom), "cal-cond,");
        p = putFixed3(p, d);
        *p++ = ',';
        p = putFixed3(p, tukilen);
        *p++ = ',';
        p = putFixed3(p, dPitch);
        *p++ = ',';
        p = putFixed3(p, hPitch);
        out.setEnd(putText(p, col.calTail));
    }
}

}  // namespace vorlix
