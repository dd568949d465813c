// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>

#include "format/cutting_row.h"
#include "platform/output_file.h"
#include "platform/scratch_file.h"
#include "platform/system_calls.h"

namespace vorlix::stream {

// What rows may still take of the memory the stream allows them, shared by
// all its blocks; beyond it the rows of a block go to a scratch file.
struct RowBudget {
    std::size_t freeRows;
    std::size_t leastFree = freeRows;  // for the counts
    void take(std::size_t rows) noexcept {
        freeRows -= rows;
        leastFree = std::min(leastFree, freeRows);
    }
};

// The rows of the block being read that did not fit the budget: one unnamed
// file, reused by each block that needs it, since a closed block has read
// all of its spilled rows back before the next one spills. Rows are written
// and read through one fixed buffer; the caller's thread alone uses it.
class RowSpill {
public:
    RowSpill(SystemCalls& calls, const std::unique_ptr<OutputFile>& out) : calls_(calls), out_(out) {}

    // Rows from now on belong to a new block.
    void restart() noexcept {
        flushed_ = 0;
        buffered_ = 0;
    }
    bool append(const CuttingRow& row) {
        if (buffered_ == kBufferRows && !flush()) return false;
        if (buffer_ == nullptr) buffer_ = std::make_unique<CuttingRow[]>(kBufferRows);
        buffer_[buffered_++] = row;
        return true;
    }
    // Copies `count` rows from spilled row `index` on to `to`; false when the file fails.
    bool read(std::size_t index, std::size_t count, CuttingRow* to) {
        if (index < flushed_) {
            const std::size_t take = std::min(count, flushed_ - index);
            // Kept as a write's failure is: the last read back has no later write to tell it.
            if (!file_->readAt(index * sizeof(CuttingRow), to, take * sizeof(CuttingRow))) {
                error_ = file_->error();
                return false;
            }
            index += take;
            count -= take;
            to += take;
        }
        std::copy_n(buffer_.get() + (index - flushed_), count, to);
        return true;
    }
    // The errno of the first failure, 0 while none.
    int error() const noexcept { return error_; }

private:
    static constexpr std::size_t kBufferRows = 8192;  // 192 KiB

    bool flush() {
        if (error_ != 0) return false;
        if (file_ == nullptr) {
            file_ = ScratchFile::open(calls_, out_ != nullptr ? out_->folder() : -1);
            if (file_ == nullptr) {
                error_ = errno != 0 ? errno : EIO;
                return false;
            }
        }
        if (!file_->writeAt(flushed_ * sizeof(CuttingRow), buffer_.get(), buffered_ * sizeof(CuttingRow))) {
            error_ = file_->error();
            return false;
        }
        flushed_ += buffered_;
        buffered_ = 0;
        return true;
    }

    SystemCalls& calls_;
    const std::unique_ptr<OutputFile>& out_;  // beside which a scratch file may go
    std::unique_ptr<ScratchFile> file_;
    std::unique_ptr<CuttingRow[]> buffer_;
    std::size_t flushed_ = 0;   // rows in the file
    std::size_t buffered_ = 0;  // rows after them, in the buffer
    int error_ = 0;
};

}  // namespace vorlix::stream
