// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "calc/calc_table.h"
#include "format/cutting_row.h"
#include "platform/file_system.h"

namespace vorlix {

// The sections and records a condition file gets, counted from its blocks as
// they close: each work material of a block gives one section per usable
// column, and each section one record per row for each of its groups, but
// for the records whose values are not all finite, which are left out.
class OutputTally {
public:
    explicit OutputTally(const CalcTable& table) noexcept;

    void addRows(std::span<const CuttingRow> rows) noexcept;
    // A block with `names` work materials closed, holding the rows added since
    // the last close.
    void closeBlock(std::size_t names) noexcept;

    std::uint64_t sections() const noexcept { return sections_; }
    std::uint64_t records() const noexcept { return records_; }
    // Every line of the file: the five of each section's head, a "#" line per
    // group, and the records.
    std::uint64_t lines() const noexcept { return lines_; }

private:
    struct Column {
        std::array<double, kCalcRows> r{};  // R1 at [0]
        bool nc = false;
        bool cal = false;  // its group is written and its records can be: R11 and R12 are finite
    };
    std::vector<Column> columns_;      // the usable ones
    std::uint64_t groups_ = 0;         // record groups over the usable columns, written or not
    std::uint64_t writtenGroups_ = 0;  // those whose records can be written
    double mostByDiameter_ = 0;        // the largest factor a diameter is multiplied by
    double mostByFeed_ = 0;            // the same for the feed rate
    std::uint64_t rows_ = 0;           // of the block being read
    std::uint64_t leftOut_ = 0;        // of its records, for one work material
    std::uint64_t sections_ = 0;
    std::uint64_t records_ = 0;
    std::uint64_t lines_ = 0;
};

// Bytes written so far and the share of the file they are, on the thread that writes.
using WriteProgress = std::function<void(std::uint64_t written, double share)>;

// A condition file whose writing is watched: each write and copy tells
// `progress` the bytes handed on and, once expect() told how many lines the
// whole file has, the share written, estimated from the length of the lines
// in the starts of the writes so far (negative before).
class WatchedOutput final : public OutputFile {
public:
    WatchedOutput(std::unique_ptr<OutputFile> file, WriteProgress progress)
        : file_(std::move(file)), progress_(std::move(progress)) {}

    void expect(std::uint64_t lines) noexcept { expected_.store(lines, std::memory_order_relaxed); }

    bool write(std::string_view bytes) override;
    bool copies() const noexcept override { return file_->copies(); }
    bool copyWithin(std::uint64_t from, std::uint64_t length) override;
    bool commit() override { return file_->commit(); }
    int error() const noexcept override { return file_->error(); }
    int folder() const noexcept override { return file_->folder(); }

private:
    void tell();

    std::unique_ptr<OutputFile> file_;
    WriteProgress progress_;
    std::atomic<std::uint64_t> expected_{0};
    static constexpr std::size_t kSampled = 4096;  // bytes of each write whose lines are counted
    std::uint64_t written_ = 0;                    // by write()
    std::uint64_t sampled_ = 0;
    std::uint64_t lines_ = 0;  // in the bytes sampled
    std::uint64_t copied_ = 0;
};

}  // namespace vorlix
