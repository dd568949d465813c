// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "calc/calc_table.h"
#include "platform/file_system.h"

namespace vorlix {

// The sections and records a condition file gets, counted from its blocks as
// they close: each work material of a block gives one section per usable
// column, and each section one record per row for each of its groups.
class OutputTally {
public:
    explicit OutputTally(const CalcTable& table) noexcept;

    void addRows(std::size_t rows) noexcept { rows_ += rows; }
    // A block with `names` work materials closed, holding the rows added since
    // the last close.
    void closeBlock(std::size_t names) noexcept;

    std::uint64_t sections() const noexcept { return sections_; }
    std::uint64_t records() const noexcept { return records_; }
    // Every line of the file: the five of each section's head, a "#" line per
    // group, and the records.
    std::uint64_t lines() const noexcept { return lines_; }

private:
    std::uint64_t columns_ = 0;  // usable columns
    std::uint64_t groups_ = 0;   // record groups over the usable columns
    std::uint64_t rows_ = 0;     // of the block being read
    std::uint64_t sections_ = 0;
    std::uint64_t records_ = 0;
    std::uint64_t lines_ = 0;
};

// Bytes written so far and the share of the file they are, on the thread that writes.
using WriteProgress = std::function<void(std::uint64_t written, double share)>;

// A condition file whose writing is watched: each write and copy tells
// `progress` the bytes handed on and, once expect() told how many lines the
// whole file has, the share written, estimated from the length of the lines
// written so far (negative before).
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
    std::uint64_t written_ = 0;  // by write()
    std::uint64_t lines_ = 0;    // in what write() was given
    std::uint64_t copied_ = 0;
};

}  // namespace vorlix
