// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "registration/stream/name_list.h"
#include "registration/stream/row_spill.h"
#include "registration/stream/row_store.h"

namespace vorlix::stream {

// The work-material names and rows of one condition block, as read and
// until its last unit is written.
struct Block {
    Block(RowBudget& budget, RowSpill& spill) noexcept : rows(budget, spill) {}

    NameList names;
    RowStore rows;
    // Rows of the first group of the first section already handed over; the
    // only records that can go before the block is closed, since every later
    // group comes after all rows of the one before it.
    std::size_t streamedRows = 0;

    bool complete() const noexcept { return !names.empty() && rows.size() != 0; }
    void clear() {
        names.clear();
        rows.clear();
        streamedRows = 0;
    }
};

}  // namespace vorlix::stream
