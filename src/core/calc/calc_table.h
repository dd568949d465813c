// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vorlix {

inline constexpr int kCalcColumns = 6;
inline constexpr int kCalcRows = 12;

struct CalcColumn {
    std::int32_t processClass = 0;
    std::array<double, kCalcRows> values{};  // rows 1..12 at [0..11]
    std::int32_t ncRowsComplete = 0;         // rows 1..8 present
    std::int32_t calRowsComplete = 0;        // rows 8..12 present

    // Row r (1..12) of this column.
    double row(int r) const { return values[static_cast<std::size_t>(r - 1)]; }
    bool usable() const { return ncRowsComplete + calRowsComplete != 0; }
    bool operator==(const CalcColumn&) const = default;
};

struct CalcTable {
    std::array<CalcColumn, kCalcColumns> columns{};

    // Column c (1..6).
    CalcColumn& column(int c) { return columns[static_cast<std::size_t>(c - 1)]; }
    const CalcColumn& column(int c) const { return columns[static_cast<std::size_t>(c - 1)]; }
    bool operator==(const CalcTable&) const = default;
};

// Process class of columns 1..6, fixed by the calculation file's layout.
inline constexpr std::array<std::int32_t, kCalcColumns> kProcessClassOfColumn{4, 5, 1, 2, 3, 6};

// The condition-file field each row 1..12 feeds, the names a row's label
// is expected to hold.
inline constexpr std::array<std::string_view, kCalcRows> kCalcRowNames{
    "spindl",    "cutfeed",     "aprfeed", "extfeed", "pfdfeed", "sldfeed",
    "slowdnhgt", "tls-tukilen", "d-pitch", "h-pitch", "scltol",  "thick"};

// Zero every field of every column.
void resetCalcTable(CalcTable& table) noexcept;

}  // namespace vorlix
