// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fields/reading_note.h"
#include "format/cutting_row.h"

namespace vorlix {

enum class LineKind { Skip, ToolType, WorkMaterial, CuttingData };

// What a trimmed line of a cutting-condition file is: blank or comment (a
// "#" first, also inside the quotes of a first cell), a line holding
// "TOOL_TYPE" anywhere, else one holding "WORK_MAT", else data.
LineKind classifyLine(std::string_view trimmed) noexcept;

// The value of a tool-type line: its first nine bytes removed, leading commas
// removed, cut at the next comma, trimmed. May be empty.
std::string toolTypeValue(std::string_view trimmed);

inline constexpr std::size_t kMaxWorkMaterialLength = 15;

// Appends the accepted names of a work-material line: comma-separated after
// its first eight bytes, trimmed, printable ASCII without '"', cut to 15.
void appendWorkMaterialNames(std::string_view trimmed, std::vector<std::string>& names);
// The same names handed one by one to `take`, so that a line of a million
// names needs no list of strings.
void forEachWorkMaterialName(std::string_view trimmed, const std::function<void(std::string_view)>& take);

enum class RowParse { Row, NoRow, UnbalancedQuote };

// Reads diameter, spindle speed and feed rate off a cutting-data line.
RowParse parseCuttingRow(std::string_view trimmed, CuttingRow& row);

// Appends to `notes` what line `line` (trimmed, of kind `kind`; `parse` what
// parseCuttingRow gave for a cutting-data line) did not give or may have
// misread: a cutting-data line with a digit but no row and why, a field that
// looks like the tail of an unquoted thousands separator, a quoted comma that
// was no thousands separator, a work-material name dropped or cut, a key that
// does not start its line. Nothing for blank lines, comments, lines without a
// digit, and rows that read cleanly, which cost a few byte searches.
void noteCuttingLine(std::string_view trimmed, LineKind kind, RowParse parse, std::size_t line,
                     std::vector<ReadingNote>& notes);

// Appends what the shape of line `line` says whatever its kind (`raw` as
// read, `trimmed` as classified): a byte-order mark or CR-only line ends
// past line 1 (files joined, a block pasted), and a comment whose first
// cell is a spreadsheet's error value («#VALUE!,800,300»: a row lost).
void noteLineShapes(std::string_view raw, std::string_view trimmed, LineKind kind, std::size_t line,
                    std::vector<ReadingNote>& notes);

// parseCuttingRow and noteCuttingLine of a cutting-data line in one pass
// (the form for the line reader): a clean row without quotes looks at the
// bytes of its feed and the field after it only.
RowParse parseCuttingRow(std::string_view trimmed, CuttingRow& row, std::size_t line,
                         std::vector<ReadingNote>& notes);

// Watches the names of one condition block for two that the cut to 15
// characters made equal. It keeps no copy of them: an index per distinct
// name into the block's own list, and a bit per name, some 9 bytes a name
// where a map of strings took over 60.
class BlockNameWatch {
public:
    // The block's name number i, for any i given to addLine() since the last clear().
    using NameAt = std::function<std::string_view(std::size_t)>;

    // After names [from, to) of the block joined it from work-material line
    // `line`; `lineNotes` are the notes noteCuttingLine gave for that line
    // (not a part of `notes`). Appends one CutNamesMerged note per merged name.
    void addLine(std::size_t line, std::size_t from, std::size_t to, const NameAt& nameAt,
                 std::span<const ReadingNote> lineNotes, std::vector<ReadingNote>& notes);
    // The block was written: its names are forgotten.
    void clear() noexcept;

private:
    // The slot of the distinct name `name`: where its index is, or the empty slot it would go to.
    std::size_t slotOf(std::string_view name, const NameAt& nameAt) const noexcept;
    void grow(const NameAt& nameAt);

    std::vector<std::uint32_t> slots_;  // 1 + the index of the first name of each distinct text; 0: empty
    std::vector<bool> cut_;             // by that first index: one of its text was cut
    std::size_t distinct_ = 0;
};

}  // namespace vorlix
