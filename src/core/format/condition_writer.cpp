// SPDX-License-Identifier: MIT
#include "format/condition_writer.h"

#include <algorithm>
#include <bit>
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
// A cal-cond tail up to this long, the usual one, is copied with one fixed-size
// move: ",R11,R12" of six digits before the point each.
constexpr std::size_t kShortTail = 32;
static_assert(9 + 4 * (kFixed3Room + 1) + kShortTail <= kRecordRoom);

// A product can overflow (1e300 × 1e10); the CAM system would read "inf" as a
// number, so a record holding one is left out.
template <typename... Values>
bool finite(Values... values) noexcept {
    return (std::isfinite(values) && ...);
}

// putFixed3 that also clears `allFinite` for a number that is not finite.
// The short path takes finite numbers only, so only the others are tested.
// Always inline: a call would spill the row's operands at every number.
[[gnu::always_inline]] inline char* putFinite(char* out, double value, bool& allFinite) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (bits - fixed3_detail::kShortLowBits < fixed3_detail::kShortSpan) [[likely]]
        return fixed3_detail::putShortFixed3(out, value, bits);
    allFinite &= std::isfinite(value);
    return fixed3_detail::putOtherFixed3(out, value);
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
        col.calTailSize = col.calTail.size();
        col.calTail.resize(std::max(col.calTailSize, kShortTail));
        col.calTailFinite = finite(from.row(11), from.row(12));
    }
    for (int c : usable_) {
        Column& col = columns_[static_cast<std::size_t>(c - 1)];
        for (int earlier : usable_) {
            const Column& e = column(earlier);
            // Only a column that writes the group has records to share.
            const auto writes = [&e](RecordGroup g) {
                return std::find(e.groups.begin(), e.groups.begin() + e.groupCount, g) !=
                       e.groups.begin() + e.groupCount;
            };
            if (col.sameRecordsAs[0] == 0 && writes(RecordGroup::Nc) && sameNcRecords(col, e))
                col.sameRecordsAs[0] = earlier;
            if (col.sameRecordsAs[1] == 0 && writes(RecordGroup::Cal) && sameCalRecords(col, e))
                col.sameRecordsAs[1] = earlier;
        }
    }
}

// An nc-cond record holds R1 to R8 of its column, a cal-cond record R8 to
// R10 and the text of R11 and R12; the same bits give the same text.
bool ConditionFormat::sameNcRecords(const Column& a, const Column& b) noexcept {
    return std::memcmp(a.r.data(), b.r.data(), 8 * sizeof(double)) == 0;
}

bool ConditionFormat::sameCalRecords(const Column& a, const Column& b) noexcept {
    return std::memcmp(a.r.data() + 7, b.r.data() + 7, 3 * sizeof(double)) == 0 && a.calTail == b.calTail &&
           a.calTailFinite == b.calTailFinite;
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

namespace {

// The text of what a run of rows repeats: tables list several speeds or feeds
// for one diameter. The text already written for the same operand is copied
// instead of formatted again; the same bits give the same text (-0.0 is not
// 0.0), and offsets stay valid when the buffer grows.
class Repeat {
public:
    // Whether `value` is the operand of the text last kept.
    bool same(double value) const noexcept { return kept_ && std::bit_cast<std::uint64_t>(value) == bits_; }
    char* copy(char* out, const RecordBuffer& buffer) const noexcept {
        std::memcpy(out, buffer.text().data() + at_, length_);
        return out + length_;
    }
    // Keeps the text from `begin` to `end` in `buffer` as that of `value`.
    void keep(double value, const RecordBuffer& buffer, const char* begin, const char* end) noexcept {
        kept_ = true;
        bits_ = std::bit_cast<std::uint64_t>(value);
        at_ = static_cast<std::size_t>(begin - buffer.text().data());
        length_ = static_cast<std::size_t>(end - begin);
    }

private:
    bool kept_ = false;
    std::uint64_t bits_ = 0;
    std::size_t at_ = 0;
    std::size_t length_ = 0;
};

}  // namespace

// A record is written first and ended only when every value in it is
// finite, which the formatting tells on the way. Text is kept for a repeat
// only from an ended record; a copy holds values found finite when kept.
void ConditionFormat::appendNc(RecordBuffer& out, const Column& col, const CuttingRow* rows,
                               std::size_t count) const {
    const auto& r = col.r;
    Repeat lengths;  // «cut-dia,tls-tukilen,» of a diameter
    Repeat height;   // «slowdnhgt» of a diameter
    Repeat feeds;    // «cutfeed,aprfeed,extfeed,pfdfeed,sldfeed,» of a feed rate
    for (const CuttingRow* row = rows; row != rows + count; ++row) {
        const double d = row->diameter;
        const double f = row->feedRate;
        char* p = putText(out.room(kRecordRoom), "nc-cond,");
        bool allFinite = true;
        char* const lengthsBegin = p;
        const bool sameDiameter = lengths.same(d);
        if (sameDiameter) {
            p = lengths.copy(p, out);
        } else {
            p = putFinite(p, d, allFinite);
            *p++ = ',';
            p = putFinite(p, r[7] * d, allFinite);
            *p++ = ',';
        }
        char* const lengthsEnd = p;
        p = putInt32(p, spindleValue(row->spindleSpeed, r[0]));
        *p++ = ',';
        char* const feedsBegin = p;
        const bool sameFeed = feeds.same(f);
        if (sameFeed) {
            p = feeds.copy(p, out);
        } else {
            for (std::size_t k = 1; k <= 5; ++k) {
                p = putFinite(p, r[k] * f, allFinite);
                *p++ = ',';
            }
        }
        char* const heightBegin = p;
        if (sameDiameter) {
            p = height.copy(p, out);
        } else {
            p = putFinite(p, r[6] * d, allFinite);
        }
        if (!allFinite) continue;
        if (!sameDiameter) {
            lengths.keep(d, out, lengthsBegin, lengthsEnd);
            height.keep(d, out, heightBegin, p);
        }
        if (!sameFeed) feeds.keep(f, out, feedsBegin, heightBegin);
        p[0] = '\r';
        p[1] = '\n';
        out.setEnd(p + 2);
    }
}

void ConditionFormat::appendCal(RecordBuffer& out, const Column& col, const CuttingRow* rows,
                                std::size_t count) const {
    if (!col.calTailFinite) return;  // every record would hold the same infinite scltol or thick
    const auto& r = col.r;
    Repeat record;  // a cal-cond record holds the diameter and its products only
    for (const CuttingRow* row = rows; row != rows + count; ++row) {
        const double d = row->diameter;
        if (record.same(d)) {
            out.setEnd(record.copy(out.room(kRecordRoom), out));
            continue;
        }
        char* const begin = out.room(kRecordRoom);
        char* p = putText(begin, "cal-cond,");
        bool allFinite = true;
        p = putFinite(p, d, allFinite);
        for (std::size_t k = 7; k <= 9; ++k) {  // tls-tukilen, d-pitch, h-pitch
            *p++ = ',';
            p = putFinite(p, r[k] * d, allFinite);
        }
        if (!allFinite) continue;
        if (col.calTailSize <= kShortTail) {
            std::memcpy(p, col.calTail.data(), kShortTail);  // the padding lands in the room
            p += col.calTailSize;
        } else {
            p = putText(p, {col.calTail.data(), col.calTailSize});
        }
        out.setEnd(p);
        record.keep(d, out, begin, p);
    }
}

}  // namespace vorlix
