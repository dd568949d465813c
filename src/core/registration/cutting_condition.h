// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

struct CuttingRow {
    double diameter = 0.0;
    std::int32_t spindleSpeed = 0;
    double feedRate = 0.0;
    bool operator==(const CuttingRow&) const = default;
};

enum class LineKind { Skip, ToolType, WorkMaterial, CuttingData };

// What a trimmed line of a cutting-condition file is: blank or "#" comment,
// a line holding "TOOL_TYPE" anywhere, else one holding "WORK_MAT", else data.
LineKind classifyLine(std::string_view trimmed) noexcept;

// The value of a tool-type line: its first nine bytes removed, leading commas
// removed, cut at the next comma, trimmed. May be empty.
std::string toolTypeValue(std::string_view trimmed);

inline constexpr std::size_t kMaxWorkMaterialLength = 15;

// Appends the accepted names of a work-material line: comma-separated after
// its first eight bytes, trimmed, printable ASCII without '"', cut to 15.
void appendWorkMaterialNames(std::string_view trimmed, std::vector<std::string>& names);

enum class RowParse { Row, NoRow, UnbalancedQuote };

// Reads diameter, spindle speed and feed rate off a cutting-data line.
RowParse parseCuttingRow(std::string_view trimmed, CuttingRow& row);

}  // namespace vorlix
