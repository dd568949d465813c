// SPDX-License-Identifier: MIT
#include "format/condition_writer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "format/fixed3.h"
#include "format/operand_memo.h"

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

// Keeps the text [begin, end) in `slot`, and [begin2, end2) after its middle;
// a text longer than its part of the slot is not kept (the slot then never
// matches, so it is formatted again the next time).
template <typename Slot>
void keep(Slot& slot, const char* begin, const char* end, const char* begin2 = nullptr,
          const char* end2 = nullptr) noexcept {
    const auto length = static_cast<std::size_t>(end - begin);
    const auto length2 = static_cast<std::size_t>(end2 - begin2);
    const std::size_t room = begin2 == nullptr ? sizeof slot.text : Slot::kSecond;
    if (length > room || length2 > sizeof slot.text - Slot::kSecond) {
        slot.stamp = 0;
        return;
    }
    std::memcpy(slot.text, begin, length);
    slot.length = static_cast<std::uint8_t>(length);
    if (begin2 != nullptr) {
        std::memcpy(slot.text + Slot::kSecond, begin2, length2);
        slot.length2 = static_cast<std::uint8_t>(length2);
    }
}

// A number for each format made, so that the memo of one is never taken for another's.
std::atomic<std::uint64_t> formatCount{0};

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

ConditionFormat::ConditionFormat(const CalcTable& table)
    : id_(formatCount.fetch_add(1, std::memory_order_relaxed) + 1) {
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

std::size_t ConditionFormat::groupHeadSize(RecordGroup group) noexcept {
    return group == RecordGroup::Nc ? kNcHead.size() : kCalHead.size();
}

void ConditionFormat::appendRecords(RecordBuffer& out, RecordGroup group, int c, const CuttingRow* rows,
                                    std::size_t count) const {
    if (group == RecordGroup::Nc) {
        appendNc(out, column(c), c, rows, count);
    } else {
        appendCal(out, column(c), c, rows, count);
    }
}

namespace {

// Records formatted before the memo is judged: an operand that came again
// in fewer than one in four of them is formatted without it for the rest of
// the run, a column of distinct feeds say, at no cost for its look-ups.
constexpr std::size_t kProbeRecords = 128;

struct Hits {
    std::size_t diameters = 0;
    std::size_t feeds = 0;
};

bool worthIt(std::size_t hits) noexcept { return hits * 4 >= kProbeRecords; }

// nc-cond records of `rows`, the memo used for the diameters and the feeds
// as the template says. A record is written first and ended only when every
// value in it is finite, which the formatting tells on the way; the texts of
// an operand are kept once they were found finite.
template <bool kDiameters, bool kFeeds>
Hits ncRecords(RecordBuffer& out, const std::array<double, kCalcRows>& r, format_detail::ColumnMemo& memo,
               std::uint32_t stamp, const CuttingRow* rows, std::size_t count) {
    using format_detail::FeedSlot;
    using format_detail::NcDiameterSlot;
    Hits hits;
    for (const CuttingRow* row = rows; row != rows + count; ++row) {
        const double d = row->diameter;
        const double f = row->feedRate;
        const auto dKey = std::bit_cast<std::uint64_t>(d);
        const auto fKey = std::bit_cast<std::uint64_t>(f);
        char* p = putText(out.room(kRecordRoom), "nc-cond,");
        bool diameterFinite = true;
        bool feedFinite = true;
        const NcDiameterSlot* lengths = nullptr;
        if constexpr (kDiameters) lengths = memo.ncDiameters.find(dKey, stamp);
        hits.diameters += lengths != nullptr;
        char* const lengthsBegin = p;
        if (lengths != nullptr) {
            std::memcpy(p, lengths->text, NcDiameterSlot::kSecond);
            p += lengths->length;
        } else {
            p = putFinite(p, d, diameterFinite);
            *p++ = ',';
            p = putFinite(p, r[7] * d, diameterFinite);
            *p++ = ',';
        }
        char* const lengthsEnd = p;
        p = putInt32(p, spindleValue(row->spindleSpeed, r[0]));
        *p++ = ',';
        const FeedSlot* feeds = nullptr;
        if constexpr (kFeeds) feeds = memo.feeds.find(fKey, stamp);
        hits.feeds += feeds != nullptr;
        char* const feedsBegin = p;
        if (feeds != nullptr) {
            std::memcpy(p, feeds->text, sizeof feeds->text);
            p += feeds->length;
        } else {
            for (std::size_t k = 1; k <= 5; ++k) {
                p = putFinite(p, r[k] * f, feedFinite);
                *p++ = ',';
            }
        }
        char* const heightBegin = p;
        if (lengths != nullptr) {
            std::memcpy(p, lengths->text + NcDiameterSlot::kSecond, NcDiameterSlot::kSecond);
            p += lengths->length2;
        } else {
            p = putFinite(p, r[6] * d, diameterFinite);
        }
        if constexpr (kDiameters) {
            if (lengths == nullptr && diameterFinite)
                keep(memo.ncDiameters.place(dKey, stamp), lengthsBegin, lengthsEnd, heightBegin, p);
        }
        if constexpr (kFeeds) {
            if (feeds == nullptr && feedFinite) keep(memo.feeds.place(fKey, stamp), feedsBegin, heightBegin);
        }
        if (!diameterFinite || !feedFinite) continue;
        p[0] = '\r';
        p[1] = '\n';
        out.setEnd(p + 2);
    }
    return hits;
}

// cal-cond records of `rows`, the memo used for the diameters as the
// template says; `tail` is ",R11,R12" and the line end, finite.
template <bool kDiameters>
std::size_t calRecords(RecordBuffer& out, const std::array<double, kCalcRows>& r, std::string_view tail,
                       format_detail::ColumnMemo& memo, std::uint32_t stamp, const CuttingRow* rows,
                       std::size_t count) {
    using format_detail::CalDiameterSlot;
    std::size_t hits = 0;
    for (const CuttingRow* row = rows; row != rows + count; ++row) {
        const double d = row->diameter;
        const auto key = std::bit_cast<std::uint64_t>(d);
        char* p = putText(out.room(kRecordRoom), "cal-cond,");
        const CalDiameterSlot* kept = nullptr;
        if constexpr (kDiameters) kept = memo.calDiameters.find(key, stamp);
        if (kept != nullptr) {
            ++hits;
            std::memcpy(p, kept->text, sizeof kept->text);
            p += kept->length;
        } else {
            char* const begin = p;
            bool allFinite = true;
            p = putFinite(p, d, allFinite);
            for (std::size_t k = 7; k <= 9; ++k) {  // tls-tukilen, d-pitch, h-pitch
                *p++ = ',';
                p = putFinite(p, r[k] * d, allFinite);
            }
            if (!allFinite) continue;
            if constexpr (kDiameters) keep(memo.calDiameters.place(key, stamp), begin, p);
        }
        if (tail.size() <= kShortTail) {
            std::memcpy(p, tail.data(), kShortTail);  // the padding lands in the room
            p += tail.size();
        } else {
            p = putText(p, tail);
        }
        out.setEnd(p);
    }
    return hits;
}

}  // namespace

void ConditionFormat::appendNc(RecordBuffer& out, const Column& col, int c, const CuttingRow* rows,
                               std::size_t count) const {
    std::uint32_t stamp = 0;
    format_detail::ColumnMemo& memo = format_detail::OperandMemo::of(id_, c, stamp);
    const std::size_t probe = std::min(count, kProbeRecords);
    const Hits hits = ncRecords<true, true>(out, col.r, memo, stamp, rows, probe);
    rows += probe;
    count -= probe;
    if (count == 0) return;
    if (worthIt(hits.diameters)) {
        if (worthIt(hits.feeds))
            ncRecords<true, true>(out, col.r, memo, stamp, rows, count);
        else
            ncRecords<true, false>(out, col.r, memo, stamp, rows, count);
    } else {
        if (worthIt(hits.feeds))
            ncRecords<false, true>(out, col.r, memo, stamp, rows, count);
        else
            ncRecords<false, false>(out, col.r, memo, stamp, rows, count);
    }
}

void ConditionFormat::appendCal(RecordBuffer& out, const Column& col, int c, const CuttingRow* rows,
                                std::size_t count) const {
    if (!col.calTailFinite) return;  // every record would hold the same infinite scltol or thick
    std::uint32_t stamp = 0;
    format_detail::ColumnMemo& memo = format_detail::OperandMemo::of(id_, c, stamp);
    const std::string_view tail(col.calTail.data(), col.calTailSize);
    const std::size_t probe = std::min(count, kProbeRecords);
    const std::size_t hits = calRecords<true>(out, col.r, tail, memo, stamp, rows, probe);
    if (count == probe) return;
    if (worthIt(hits))
        calRecords<true>(out, col.r, tail, memo, stamp, rows + probe, count - probe);
    else
        calRecords<false>(out, col.r, tail, memo, stamp, rows + probe, count - probe);
}

namespace {

// The length of the finite text of `values` with a separator after each but
// the last, or 0 when one of them is not finite.
template <std::size_t N>
std::uint16_t lengthOf(const std::array<double, N>& values) noexcept {
    std::size_t length = N - 1;
    for (double v : values) {
        if (!std::isfinite(v)) return 0;
        length += fixed3Length(v);
    }
    return static_cast<std::uint16_t>(length);
}

template <typename Compute>
const format_detail::LengthSlot& lengthsOf(format_detail::SlotTable<format_detail::LengthSlot, 10>& table,
                                           std::uint64_t key, std::uint32_t stamp, Compute compute) {
    if (const format_detail::LengthSlot* kept = table.find(key, stamp)) return *kept;
    format_detail::LengthSlot& slot = table.place(key, stamp);
    compute(slot);
    return slot;
}

}  // namespace

ConditionFormat::Measure ConditionFormat::measureRecords(RecordGroup group, int c, const CuttingRow* rows,
                                                         std::size_t count) const {
    Measure measure;
    const Column& col = column(c);
    const auto& r = col.r;
    std::uint32_t stamp = 0;
    format_detail::ColumnLengths& memo = format_detail::LengthMemo::of(id_, c, stamp);
    if (group == RecordGroup::Cal) {
        if (!col.calTailFinite) return measure;
        for (const CuttingRow* row = rows; row != rows + count; ++row) {
            const double d = row->diameter;
            const format_detail::LengthSlot& l =
                lengthsOf(memo.calDiameters, std::bit_cast<std::uint64_t>(d), stamp,
                          [&](format_detail::LengthSlot& slot) {
                              slot.length = lengthOf(std::array<double, 4>{d, r[7] * d, r[8] * d, r[9] * d});
                          });
            if (l.length == 0) continue;
            ++measure.records;
            measure.bytes += 9 + l.length + col.calTailSize;  // "cal-cond," and the tail's line end
        }
        return measure;
    }
    for (const CuttingRow* row = rows; row != rows + count; ++row) {
        const double d = row->diameter;
        const double f = row->feedRate;
        const format_detail::LengthSlot& lengths = lengthsOf(
            memo.ncDiameters, std::bit_cast<std::uint64_t>(d), stamp, [&](format_detail::LengthSlot& slot) {
                slot.length = lengthOf(std::array<double, 2>{d, r[7] * d});
                slot.length2 = lengthOf(std::array<double, 1>{r[6] * d});
            });
        const auto fKey = std::bit_cast<std::uint64_t>(f);
        const format_detail::LengthSlot* feeds = memo.feeds.find(fKey, stamp);
        if (feeds == nullptr) {
            format_detail::LengthSlot& slot = memo.feeds.place(fKey, stamp);
            slot.length = lengthOf(std::array<double, 5>{r[1] * f, r[2] * f, r[3] * f, r[4] * f, r[5] * f});
            feeds = &slot;
        }
        if (lengths.length == 0 || lengths.length2 == 0 || feeds->length == 0) continue;
        ++measure.records;
        // "nc-cond," the lengths and their comma, the speed and its comma, the
        // feeds and their comma, the height, the line end.
        measure.bytes += 8 + lengths.length + 1 + int32Length(spindleValue(row->spindleSpeed, r[0])) + 1 +
                         feeds->length + 1 + lengths.length2 + 2;
    }
    return measure;
}

}  // namespace vorlix
