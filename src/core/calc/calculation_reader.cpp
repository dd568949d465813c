// SPDX-License-Identifier: MIT
#include "calc/calculation_reader.h"

#include <array>
#include <optional>
#include <string>

#include "fields/field_splitter.h"
#include "fields/numeric_field.h"
#include "util/ascii.h"

namespace vorlix {

CalcReadOutcome readCalculationLines(LineSource& source, CalcTable& table) {
    resetCalcTable(table);
    // present[r][c]: row r+1 gave a number for column c+1.
    std::array<std::array<bool, kCalcColumns>, kCalcRows> present{};

    std::string line;
    std::string field;
    std::size_t row = 0;
    while (source.nextLine(line)) {
        const std::string_view text = trimView(line);
        if (text.empty() || text.front() == '#') continue;
        ++row;
        FieldSplitter splitter(text);
        while (splitter.hasMore()) {
            const FieldSplitter::Step step = splitter.next(field);
            // Data lines past the twelfth are still split: their quotes can fail the read.
            if (step == FieldSplitter::Step::Unbalanced) return {CalcResult::Invalid, source.lineNumber()};
            if (step != FieldSplitter::Step::Field) continue;
            const std::size_t column = splitter.fieldCount();  // field 1 is the label
            if (column < 2 || column > 7 || row > kCalcRows) continue;
            if (!isNumericField(field)) continue;
            // 310 digits read as infinity: absent, as a malformed field is.
            const std::optional<double> value = decimalValue(field);
            if (!value) continue;
            const int c = static_cast<int>(column - 1);
            table.column(c).values[row - 1] = *value;
            present[row - 1][static_cast<std::size_t>(c - 1)] = true;
        }
    }
    if (source.failed()) {
        // A file that cannot be read to its end is treated as one that cannot be opened.
        resetCalcTable(table);
        return {CalcResult::CannotOpen, 0};
    }

    bool anyUsable = false;
    for (int c = 1; c <= kCalcColumns; ++c) {
        const auto ci = static_cast<std::size_t>(c - 1);
        bool nc = true;
        bool cal = true;
        for (std::size_t r = 0; r < 8; ++r) nc = nc && present[r][ci];
        for (std::size_t r = 7; r < 12; ++r) cal = cal && present[r][ci];
        CalcColumn& col = table.column(c);
        col.ncRowsComplete = nc ? 1 : 0;
        col.calRowsComplete = cal ? 1 : 0;
        col.processClass = kProcessClassOfColumn[ci];
        anyUsable = anyUsable || col.usable();
    }
    return {anyUsable ? CalcResult::Loaded : CalcResult::Invalid, 0};
}

}  // namespace vorlix
