// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "calc/calc_table.h"

namespace vorlix::format_detail {

// The text an operand's products make in one column, kept under the bits of
// the operand: a table lists a few diameters and feeds many times over, so
// each distinct one is formatted once and copied with one fixed-size move
// after that. Text longer than a slot holds is simply formatted each time.
template <std::size_t N>
struct TextSlot {
    std::uint64_t key;     // the operand's bits
    std::uint32_t stamp;   // the memo's generation it was kept in; 0 never is
    std::uint8_t length;   // of the first text, from text[0]
    std::uint8_t length2;  // of a second one, from text[kSecond]
    char text[N];

    static constexpr std::size_t kSecond = N / 2;
};

// Two slots for each index: two operands that land on one index both stay.
template <typename Slot, std::size_t Bits>
struct SlotTable {
    static constexpr std::size_t kSlots = std::size_t{1} << Bits;
    Slot slots[kSlots];

    static std::size_t indexOf(std::uint64_t key) noexcept {
        return static_cast<std::size_t>((key * 0x9E37'79B9'7F4A'7C15ull) >> (64 - Bits)) & ~std::size_t{1};
    }
    // The slot holding `key`, or nothing.
    const Slot* find(std::uint64_t key, std::uint32_t stamp) const noexcept {
        const std::size_t i = indexOf(key);
        if (slots[i].key == key && slots[i].stamp == stamp) return &slots[i];
        if (slots[i + 1].key == key && slots[i + 1].stamp == stamp) return &slots[i + 1];
        return nullptr;
    }
    // The slot to keep `key` in: an unused one of its pair, else the first.
    Slot& place(std::uint64_t key, std::uint32_t stamp) noexcept {
        const std::size_t i = indexOf(key);
        Slot& chosen = slots[i].stamp == stamp && slots[i + 1].stamp != stamp ? slots[i + 1] : slots[i];
        chosen.key = key;
        chosen.stamp = stamp;
        return chosen;
    }
};

// «D,R8×D,» and «R7×D» of an nc-cond record; «R2×F,» to «R6×F,»; «D,R8×D,R9×D,R10×D»
// of a cal-cond record.
using NcDiameterSlot = TextSlot<48>;
using FeedSlot = TextSlot<64>;
using CalDiameterSlot = TextSlot<48>;

struct ColumnMemo {
    SlotTable<NcDiameterSlot, 10> ncDiameters;
    SlotTable<FeedSlot, 11> feeds;
    SlotTable<CalDiameterSlot, 10> calDiameters;
};

// The lengths an operand's texts take in one column, for counting what
// would be written; a length 0 stands for a text that is not finite.
struct LengthSlot {
    std::uint64_t key;
    std::uint32_t stamp;
    std::uint16_t length;
    std::uint16_t length2;
};

struct ColumnLengths {
    SlotTable<LengthSlot, 10> ncDiameters;
    SlotTable<LengthSlot, 13> feeds;
    SlotTable<LengthSlot, 10> calDiameters;
};

// The memo of the calling thread, for the format whose id it was last given:
// texts of another format, or of an earlier one, are never found. Its pages
// are the system's zeros until a slot is kept, so memory grows only with the
// distinct operands a thread meets.
template <typename Columns>
class ThreadMemo {
public:
    // This thread's memo of column `c` of the format `formatId`.
    static Columns& of(std::uint64_t formatId, int c, std::uint32_t& stamp) {
        thread_local ThreadMemo memo;
        if (memo.formatId_ != formatId) memo.restart(formatId);
        stamp = memo.stamp_;
        return memo.columns_.get()[c - 1];
    }

private:
    struct Free {
        void operator()(Columns* p) const noexcept { std::free(p); }
    };

    void restart(std::uint64_t formatId) {
        if (!columns_) {
            // calloc: zeroed pages from the system, none touched yet.
            void* room = std::calloc(kCalcColumns, sizeof(Columns));
            if (room == nullptr) throw std::bad_alloc();
            columns_.reset(static_cast<Columns*>(room));
        }
        if (++stamp_ == 0) {  // after four thousand million formats: forget every slot
            std::memset(static_cast<void*>(columns_.get()), 0, kCalcColumns * sizeof(Columns));
            stamp_ = 1;
        }
        formatId_ = formatId;
    }

    std::unique_ptr<Columns, Free> columns_;
    std::uint64_t formatId_ = 0;
    std::uint32_t stamp_ = 0;
};

using OperandMemo = ThreadMemo<ColumnMemo>;
using LengthMemo = ThreadMemo<ColumnLengths>;

}  // namespace vorlix::format_detail
