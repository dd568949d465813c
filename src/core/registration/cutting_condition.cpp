// SPDX-License-Identifier: MIT
#include "registration/cutting_condition.h"

#include <optional>

#include "fields/field_splitter.h"
#include "fields/numeric_field.h"
#include "util/ascii.h"

namespace vorlix {

LineKind classifyLine(std::string_view trimmed) noexcept {
    if (trimmed.empty() || trimmed.front() == '#') return LineKind::Skip;
    // Nearly every line is digits, points and commas, without either key's first letter.
    bool keyLetter = false;
    for (char c : trimmed) keyLetter |= (c == 'T') | (c == 'W');
    if (!keyLetter) return LineKind::CuttingData;
    // The keys count anywhere in the line, inside quotes or other fields too.
    if (trimmed.find("TOOL_TYPE") != std::string_view::npos) return LineKind::ToolType;
    if (trimmed.find("WORK_MAT") != std::string_view::npos) return LineKind::WorkMaterial;
    return LineKind::CuttingData;
}

namespace {

// The key is expected to open the line; whatever stands there loses exactly
// the key's length: «<BOM>TOOL_TYPE,ball» gives «YPE».
std::string_view afterKey(std::string_view trimmed, std::size_t keyLength) noexcept {
    std::string_view rest = trimmed.substr(std::min(keyLength, trimmed.size()));
    const std::size_t first = rest.find_first_not_of(',');
    return first == std::string_view::npos ? std::string_view{} : rest.substr(first);
}

bool isAcceptedNameChar(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7E && c != '"';
}

}  // namespace

std::string toolTypeValue(std::string_view trimmed) {
    std::string_view rest = afterKey(trimmed, 9);
    rest = rest.substr(0, rest.find(','));
    return trim(rest);
}

void appendWorkMaterialNames(std::string_view trimmed, std::vector<std::string>& names) {
    std::string_view rest = afterKey(trimmed, 8);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = trimView(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (name.empty()) continue;
        bool accepted = true;
        for (char c : name) accepted = accepted && isAcceptedNameChar(c);
        if (accepted) names.emplace_back(name.substr(0, kMaxWorkMaterialLength));
    }
}

namespace {

// Fields 1 to 3 of a line without quotes, read in one pass where they lie:
// the text between commas. A line without a comma is one field, and no field
// follows a comma that ends the line: «10,800,» has two.
RowParse parsePlainRow(std::string_view line, CuttingRow& row) {
    const char* p = line.data();
    const char* const end = p + line.size();
    const std::optional<double> diameter = scanDecimalField(p, end);
    if (!diameter || p == end || ++p == end) return RowParse::NoRow;
    const std::optional<std::int32_t> speed = scanIntegerField(p, end);
    if (!speed || p == end || ++p == end) return RowParse::NoRow;
    const std::optional<double> feed = scanDecimalField(p, end);
    if (!feed) return RowParse::NoRow;
    row = {*diameter, *speed, *feed};
    return RowParse::Row;
}

}  // namespace

RowParse parseCuttingRow(std::string_view trimmed, CuttingRow& row) {
    if (trimmed.find('"') == std::string_view::npos) return parsePlainRow(trimmed, row);
    FieldSplitter splitter(trimmed);
    std::string field;
    CuttingRow candidate;
    while (splitter.hasMore()) {
        const FieldSplitter::Step step = splitter.next(field);
        if (step == FieldSplitter::Step::Unbalanced) return RowParse::UnbalancedQuote;
        if (step != FieldSplitter::Step::Field) continue;
        const std::size_t n = splitter.fieldCount();
        if (n > 3) continue;  // later fields are split only for their quotes
        if (!isNumericField(field)) return RowParse::NoRow;
        if (n == 2) {
            const std::optional<std::int32_t> speed = integerValue(field);
            if (!speed) return RowParse::NoRow;
            candidate.spindleSpeed = *speed;
            continue;
        }
        // A value too large for a double is as invalid as a malformed one.
        const std::optional<double> value = decimalValue(field);
        if (!value) return RowParse::NoRow;
        if (n == 1) {
            candidate.diameter = *value;
        } else {
            candidate.feedRate = *value;
            row = candidate;
            return RowParse::Row;
        }
    }
    return RowParse::NoRow;
}

}  // namespace vorlix
