// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calc_table.h"
#include "format/cutting_row.h"

namespace vorlix {

// N × R1 truncated toward zero; 1 when that is 0, clamped to the 32-bit range.
std::int32_t spindleValue(std::int32_t spindleSpeed, double factor) noexcept;

// The two kinds of record a section holds, in file order.
enum class RecordGroup : std::uint8_t { Nc, Cal };

// Text written through a pointer: room is made before each write, and the
// string's size serves as the capacity, so it is zero-filled only as it grows.
class RecordBuffer {
public:
    // A pointer to the end of the text with at least `n` bytes of room.
    char* room(std::size_t n) {
        if (bytes_.size() - used_ < n) bytes_.resize(std::max(2 * bytes_.size(), used_ + n));
        return bytes_.data() + used_;
    }
    // Ends the text at `end`, within the room last made.
    void setEnd(const char* end) noexcept { used_ = static_cast<std::size_t>(end - bytes_.data()); }
    void append(std::string_view text);
    std::string_view text() const noexcept { return {bytes_.data(), used_}; }
    std::size_t size() const noexcept { return used_; }
    void clear() noexcept { used_ = 0; }

private:
    std::string bytes_;
    std::size_t used_ = 0;
};

// The sections of one CalcTable, with what every row of a column shares
// formatted once: the lines after the work material, and the cal-cond tail of
// R11 and R12. Immutable once made, so threads may share it.
class ConditionFormat {
public:
    explicit ConditionFormat(const CalcTable& table);

    // The usable columns, 1 to 6, in file order.
    const std::vector<int>& usableColumns() const noexcept { return usable_; }
    // The record groups of usable column `c`, in file order: one or two.
    std::size_t groupCount(int c) const noexcept { return column(c).groupCount; }
    RecordGroup group(int c, std::size_t i) const noexcept { return column(c).groups[i]; }

    // The first usable column, in file order, whose records of `group` are
    // byte for byte those of usable column `c` for any rows: `c` itself when
    // no column before it has the same factors for that group.
    int sameRecordsAs(int c, RecordGroup group) const noexcept {
        return column(c).sameRecordsAs[static_cast<std::size_t>(group)];
    }

    // Appends lines 1 to 5 of a section, "[COND]" to "pitch-flag=0".
    void appendSectionHead(RecordBuffer& out, std::string_view material, int c) const;
    // Appends the "#" line that heads the records of `group`.
    static void appendGroupHead(RecordBuffer& out, RecordGroup group);
    // Appends one record of `group` per row for column `c`; a record one of
    // whose values is not a finite number is left out (the spindle speed
    // saturates instead and never leaves one out).
    void appendRecords(RecordBuffer& out, RecordGroup group, int c, const CuttingRow* rows,
                       std::size_t count) const;

    // What appendSectionHead, appendGroupHead and appendRecords would append,
    // counted without making the text.
    struct Measure {
        std::size_t records = 0;
        std::uint64_t bytes = 0;
    };
    std::size_t sectionHeadSize(std::string_view material, int c) const noexcept {
        return 17 + material.size() + column(c).head.size();  // "[COND]\r\nwork-mat=" and the rest
    }
    static std::size_t groupHeadSize(RecordGroup group) noexcept;
    Measure measureRecords(RecordGroup group, int c, const CuttingRow* rows, std::size_t count) const;

private:
    struct Column {
        std::array<double, kCalcRows> r{};
        std::string head;     // after the name: prcscls=, down-flag=0, pitch-flag=0
        std::string calTail;  // ",R11,R12" and the line end, zero-padded to a fixed-size copy
        std::size_t calTailSize = 0;
        bool calTailFinite = false;
        std::array<RecordGroup, 2> groups{};
        std::size_t groupCount = 0;
        std::array<int, 2> sameRecordsAs{};  // by RecordGroup
    };
    static bool sameNcRecords(const Column& a, const Column& b) noexcept;
    static bool sameCalRecords(const Column& a, const Column& b) noexcept;
    const Column& column(int c) const noexcept { return columns_[static_cast<std::size_t>(c - 1)]; }
    void appendNc(RecordBuffer& out, const Column& col, int c, const CuttingRow* rows,
                  std::size_t count) const;
    void appendCal(RecordBuffer& out, const Column& col, int c, const CuttingRow* rows,
                   std::size_t count) const;

    std::uint64_t id_;  // this format's texts in the threads' memos
    std::array<Column, kCalcColumns> columns_;
    std::vector<int> usable_;
};

}  // namespace vorlix
