// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "calc/calc_table.h"
#include "platform/file_system.h"
#include "platform/system_calls.h"
#include "registration/cutting_condition.h"

namespace vorlix {

struct StreamOptions {
    // Threads that format besides the caller's; negative: one fewer than the
    // processors this process may run on, so none on a single processor, and
    // at most four: the one writer sets the pace beyond them.
    int workers = -1;
    // Records formatted as one piece of work (a head line counts as one):
    // some 130 kilobytes of text, written with one call.
    std::size_t recordsPerUnit = 2048;
    // Bytes the rows of the blocks may take in memory (24 a row); the rows
    // beyond go to an unnamed scratch file and are read back for each group.
    std::size_t rowMemory = std::size_t{32} << 20;
    // The calls the scratch file is made, written and read with; null: the system's.
    SystemCalls* calls = nullptr;
    // Rows a block needs for the records of its later work materials, and of
    // columns whose records equal an earlier column's, to be copied within
    // the file (where it takes copies) instead of formatted again.
    std::size_t copyRows = 1024;
};

// How much the stream has held at most, for tests of its bounds.
struct StreamCounts {
    std::size_t units = 0;          // pieces of work ever made; written ones are reused
    std::size_t mostBlocks = 0;     // blocks held at once: being read, being written, kept for reuse
    std::size_t blocks = 0;         // blocks held now
    std::size_t mostRowMemory = 0;  // bytes the rows took in memory at most
};

// The condition blocks of one registration, from the rows as they are read
// to the bytes of the condition file. Once the file is open, each block is
// cut into stretches of records that worker threads format while the caller
// reads on; the stretches are written strictly in file order, and only a
// bounded number of them are held at once. The rows of the blocks are held in
// memory up to a budget, the rest of a block in a scratch file, so memory is
// bounded for any input and never grows with the output. The bytes are the
// same for any number of threads and any budget.
class ConditionStream {
public:
    explicit ConditionStream(const CalcTable& table, StreamOptions options = {});
    ~ConditionStream();  // stops the threads, then drops what was not written and the file
    ConditionStream(const ConditionStream&) = delete;
    ConditionStream& operator=(const ConditionStream&) = delete;

    // What the block being read holds.
    bool hasNames() const noexcept;
    bool hasRows() const noexcept;
    bool blockComplete() const noexcept { return hasNames() && hasRows(); }
    // The accepted work-material names of the block being read, in order.
    std::size_t nameCount() const noexcept;
    std::string_view name(std::size_t i) const noexcept;

    // Appends the accepted names of a work-material line to the block. Once
    // the file is open and the block complete, close the block first.
    void appendNames(std::string_view workMaterialLine);
    void addRow(const CuttingRow& row);
    void addRows(std::span<const CuttingRow> rows);

    // From now on the blocks are written to `out`, the block being read too;
    // the stream keeps it.
    void open(std::unique_ptr<OutputFile> out);
    // The file given to open(), or nothing before.
    OutputFile* output() const noexcept;
    // Hands the block over to be written and starts an empty one; an
    // incomplete block is dropped. False once a write has failed.
    bool closeBlock();
    // Writes all that was handed over; false when any write failed. What a
    // thread threw while formatting or writing (std::bad_alloc) is rethrown
    // here, or by the call that hands over the next piece of work.
    bool finish();

    StreamCounts counts() const noexcept;
    // Why writing failed: the errno of the scratch file the rows beyond the
    // memory went to, else of the output; 0 while nothing failed.
    int error() const noexcept;

private:
    class State;
    std::unique_ptr<State> state_;
};

}  // namespace vorlix
