// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "calc/calc_table.h"
#include "format/condition_writer.h"
#include "format/cutting_row.h"
#include "platform/output_file.h"

namespace vorlix::stream {

// The records of one group of one work material's section, all rows of
// the block: a region of the file. A region whose records another region of
// the same block already holds, byte for byte, is copied from it. There is
// one region to copy from for each record group of each column.
constexpr std::size_t kRegionKinds = 2 * kCalcColumns;
constexpr std::size_t regionKind(int sourceColumn, RecordGroup group) noexcept {
    return static_cast<std::size_t>(sourceColumn - 1) * 2 + static_cast<std::size_t>(group);
}

enum class PieceKind : std::uint8_t {
    Records,  // formatted
    Source,   // formatted, and copied later in the block
    Copy,     // a copy of the region of its kind
};

// Records of one group of one section, for rows that lie together, or the
// copy of a whole region.
struct Piece {
    std::string_view sectionOf;  // the work material whose section head comes first, if opensSection
    const CuttingRow* rows;
    std::size_t count;
    int column;
    RecordGroup group;
    bool opensSection;
    bool opensGroup;  // the group's "#" line comes first
    PieceKind kind = PieceKind::Records;
    std::uint8_t region = 0;  // the kind of region a Source or a Copy is of
    // Where the records begin and end in the unit's text, or where the copy goes.
    std::size_t textBegin = 0;
    std::size_t textEnd = 0;
    std::size_t records = 0;  // written, when only counted
};

// One piece of work: pieces in file order and the text they make.
struct Unit {
    std::vector<Piece> pieces;
    std::size_t records = 0;
    RecordBuffer text;
    // What the text holds, when it is only counted: it is then never made.
    TextCounts counts;
    // Rows read back from the spill, which the pieces point into; made once,
    // as large as a unit's records, so it never moves.
    std::unique_ptr<CuttingRow[]> ownRows;
    std::size_t ownUsed = 0;

    // Room for `count` more rows read back; count <= rows the unit may still take.
    CuttingRow* ownRoom(std::size_t count, std::size_t recordsPerUnit) {
        if (ownRows == nullptr) ownRows = std::make_unique<CuttingRow[]>(recordsPerUnit);
        CuttingRow* room = ownRows.get() + ownUsed;
        ownUsed += count;
        return room;
    }

    void clear() noexcept {
        pieces.clear();
        records = 0;
        text.clear();
        counts = {};
        ownUsed = 0;
    }
};

}  // namespace vorlix::stream
