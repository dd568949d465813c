// SPDX-License-Identifier: MIT
// Calculation tables and blocks of every shape for the tests of the
// condition stream, and the text the block writer makes of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/calc_table.h"
#include "condition_block.h"
#include "registration/condition_stream.h"

namespace vorlix::stream_blocks {

// Column 1 in both groups, column 3 in nc-cond only, column 6 in cal-cond only.
inline CalcTable mixedTable() {
    CalcTable table;
    for (int c : {1, 3, 6}) {
        CalcColumn& col = table.column(c);
        col.processClass = kProcessClassOfColumn[static_cast<std::size_t>(c - 1)];
        col.ncRowsComplete = c != 6 ? 1 : 0;
        col.calRowsComplete = c != 3 ? 1 : 0;
        for (std::size_t r = 0; r < col.values.size(); ++r)
            col.values[r] = 0.05 * static_cast<double>(r + static_cast<std::size_t>(c));
    }
    return table;
}

// Columns 2 and 4 with the factors of column 1, column 5 with its nc-cond
// factors only, column 3 in cal-cond only with those of column 1, column 6
// in nc-cond only with its own: records to copy, and records that only look alike.
inline CalcTable sharedTable() {
    CalcTable table;
    for (int c = 1; c <= kCalcColumns; ++c) {
        CalcColumn& col = table.column(c);
        col.processClass = kProcessClassOfColumn[static_cast<std::size_t>(c - 1)];
        col.ncRowsComplete = c != 3 ? 1 : 0;
        col.calRowsComplete = c != 6 ? 1 : 0;
        for (std::size_t r = 0; r < col.values.size(); ++r) col.values[r] = 0.05 * static_cast<double>(r + 1);
    }
    table.column(5).values[8] = 0.7;   // R9, cal-cond only
    table.column(6).values[0] = 1.25;  // R1, the spindle speed
    return table;
}

inline CuttingRow row(std::size_t i) {
    return {1.0 + 0.125 * static_cast<double>(i % 97), static_cast<std::int32_t>(500 + i % 3001),
            10.5 + static_cast<double>(i % 1000)};
}

// Blocks of every shape: one row, a few, several thousand, several names.
inline std::vector<ConditionBlock> blocks() {
    std::vector<ConditionBlock> out;
    std::size_t next = 0;
    for (std::size_t rows : {1u, 3u, 3000u, 1u, 1u, 700u, 2u, 9000u, 1u}) {
        ConditionBlock b;
        b.workMaterials = {"M" + std::to_string(out.size())};
        if (rows == 3 || rows == 700) b.workMaterials.push_back("SECOND NAME");
        for (std::size_t i = 0; i < rows; ++i) b.cuttingRows.push_back(row(next++));
        out.push_back(b);
    }
    return out;
}

inline std::string expectedText(const std::vector<ConditionBlock>& all, const CalcTable& table) {
    std::string out;
    for (const ConditionBlock& b : all) writeConditionBlock(b, table, out);
    return out;
}

inline std::string namesLine(const ConditionBlock& b) {
    std::string line = "WORK_MAT";
    for (const std::string& name : b.workMaterials) line += "," + name;
    return line;
}

// Feeds the blocks as the registration does once the file is open: row by
// row, or in runs of rows as the line reader hands them on.
inline void feed(ConditionStream& stream, const std::vector<ConditionBlock>& all, bool runs = false) {
    for (const ConditionBlock& b : all) {
        stream.appendNames(namesLine(b));
        if (runs) {
            std::span<const CuttingRow> rows(b.cuttingRows);
            for (std::size_t at = 0; at < rows.size(); at += 333)
                stream.addRows(rows.subspan(at, std::min<std::size_t>(333, rows.size() - at)));
        } else {
            for (const CuttingRow& r : b.cuttingRows) stream.addRow(r);
        }
        ASSERT_TRUE(stream.closeBlock());
    }
}

}  // namespace vorlix::stream_blocks
