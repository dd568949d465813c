// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "calc/calc_table.h"
#include "platform/line_source.h"

namespace vorlix {

struct CalcReadOutcome {
    int result = 0;        // 0; -1 read error; -2 unbalanced quote or no complete column
    std::size_t line = 0;  // line of the unbalanced quote; 0 when none applies
};

// Resets `table` and fills it from the lines of a calculation file: rows are
// the data lines, columns fields 2 to 7. Returns 0 when at least one column is
// complete in rows 1-8 or rows 8-12; -2 otherwise or on an unbalanced quote;
// -1 when `source` fails with a read error (the table is then all zero).
CalcReadOutcome readCalculationLines(LineSource& source, CalcTable& table);

}  // namespace vorlix
