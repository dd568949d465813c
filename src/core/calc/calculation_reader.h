// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "calc/calc_table.h"
#include "fields/reading_note.h"
#include "platform/line_source.h"

namespace vorlix {

// How a read of the calculation file ended; the numbers are the stage's codes.
enum class CalcResult : std::int32_t {
    Loaded = 0,
    CannotOpen = -1,  // missing, unreadable, not a regular file, or a read error
    Invalid = -2,     // an unbalanced quote, or no column complete in either group
};

struct CalcReadOutcome {
    CalcResult result = CalcResult::Loaded;
    std::size_t line = 0;  // line of the unbalanced quote; 0 when none applies
};

// Where a row of the table came from: its line of the file (0 when the file
// has fewer data lines), its label (field 1, trimmed, cut to kMaxNoteText
// bytes) and which of columns 1..6 gave a number.
struct CalcRowSource {
    std::size_t line = 0;
    std::string label;
    std::array<bool, kCalcColumns> present{};
    bool operator==(const CalcRowSource&) const = default;
};
using CalcRowSources = std::array<CalcRowSource, kCalcRows>;

// Resets `table` and fills it from the lines of a calculation file: rows are
// the data lines, columns fields 2 to 7. Loaded when at least one column is
// complete in rows 1-8 or rows 8-12; Invalid otherwise or on an unbalanced
// quote; CannotOpen when `source` fails with a read error (the table is then
// all zero).
CalcReadOutcome readCalculationLines(LineSource& source, CalcTable& table);

// The same read, adding to `notes` in file order each data line or value that
// was not used or may have been misread: an empty data line, a label naming
// another row, a value that is no number, a quoted comma that was no
// thousands separator, a line past the twelfth, and at the end each column
// with values but neither group complete. The table is as the read above
// leaves it; `rows`, when given, receives where each of its rows came from.
CalcReadOutcome readCalculationLines(LineSource& source, CalcTable& table, NoteCollector& notes,
                                     CalcRowSources* rows = nullptr);

}  // namespace vorlix
