// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "format/cutting_row.h"
#include "registration/stream/row_spill.h"

namespace vorlix::stream {

// The rows of one block in pieces that never move once made, so that workers
// may format the first rows while more are added: 8, 16, ... 4096 rows, then
// 4096 each. No copy and no doubling peak as the block grows, and a small
// block holds little. Once the budget is spent, the later rows of the block
// go to the spill; they are read back for each group that needs them.
class RowStore {
public:
    RowStore(RowBudget& budget, RowSpill& spill) noexcept : budget_(budget), spill_(spill) {}
    ~RowStore() { budget_.freeRows += allocated_; }
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    std::size_t size() const noexcept { return size_; }
    // Rows [0, inMemory()) lie in memory, the rest in the spill.
    std::size_t inMemory() const noexcept { return size_ - spilled_; }

    // False when the spill failed; the row counts all the same.
    bool push(const CuttingRow& row) {
        if (next_ == end_ && !grow()) return spillRow(row);
        *next_++ = row;
        ++size_;
        return true;
    }

    bool append(std::span<const CuttingRow> rows) {
        bool ok = true;
        while (!rows.empty()) {
            if (next_ == end_ && !grow()) {
                for (const CuttingRow& row : rows) ok = spillRow(row) && ok;
                return ok;
            }
            const std::size_t take = std::min(rows.size(), static_cast<std::size_t>(end_ - next_));
            next_ = std::copy_n(rows.begin(), take, next_);
            size_ += take;
            rows = rows.subspan(take);
        }
        return ok;
    }

    // Calls `span(rows, count)` for each stretch of rows [from, to) that lies
    // in one piece of memory; to <= inMemory().
    template <typename Span>
    void forEachSpan(std::size_t from, std::size_t to, Span span) const {
        std::size_t start = 0;
        for (std::size_t i = 0; i < used_ && start < to; start += capacity(i), ++i) {
            const std::size_t end = start + capacity(i);
            if (end <= from) continue;
            const std::size_t a = std::max(from, start);
            const std::size_t b = std::min(to, end);
            span(pieces_[i].get() + (a - start), b - a);
        }
    }

    // Copies spilled rows [from, from + count) to `to`; false when the spill failed.
    bool readSpilled(std::size_t from, std::size_t count, CuttingRow* to) const {
        return spill_.read(from - inMemory(), count, to);
    }

    // Empties the store, keeping the first pieces for the next small block.
    void clear() {
        while (pieces_.size() > kKeptPieces) {
            allocated_ -= capacity(pieces_.size() - 1);
            budget_.freeRows += capacity(pieces_.size() - 1);
            pieces_.pop_back();
        }
        used_ = 0;
        size_ = 0;
        spilled_ = 0;
        full_ = false;
        next_ = end_ = nullptr;
    }

private:
    static constexpr std::size_t kFirstRows = 8;
    static constexpr std::size_t kMaxRows = 4096;
    static constexpr std::size_t kKeptPieces = 6;  // 504 rows
    static constexpr std::size_t capacity(std::size_t piece) noexcept {
        return piece >= 9 ? kMaxRows : kFirstRows << piece;
    }

    // False when the budget has no room for another piece: the block spills from here on.
    bool grow() {
        if (full_) return false;
        if (used_ == pieces_.size()) {
            const std::size_t rows = capacity(used_);
            if (budget_.freeRows < rows) {
                full_ = true;
                return false;
            }
            pieces_.push_back(std::make_unique<CuttingRow[]>(rows));
            budget_.take(rows);
            allocated_ += rows;
        }
        next_ = pieces_[used_].get();
        end_ = next_ + capacity(used_);
        ++used_;
        return true;
    }

    bool spillRow(const CuttingRow& row) {
        if (spilled_ == 0) spill_.restart();
        ++spilled_;
        ++size_;
        return spill_.append(row);
    }

    RowBudget& budget_;
    RowSpill& spill_;
    std::vector<std::unique_ptr<CuttingRow[]>> pieces_;
    std::size_t allocated_ = 0;  // rows of the pieces, taken from the budget
    std::size_t used_ = 0;       // pieces holding rows
    std::size_t size_ = 0;       // rows
    std::size_t spilled_ = 0;    // rows in the spill, after those in memory
    bool full_ = false;          // the budget ran out for this block
    CuttingRow* next_ = nullptr;
    CuttingRow* end_ = nullptr;
};

}  // namespace vorlix::stream
