// SPDX-License-Identifier: MIT
#include "registration/cutting_condition.h"

#include <algorithm>
#include <optional>

#include "fields/field_splitter.h"
#include "fields/file_text.h"
#include "fields/numeric_field.h"
#include "fields/shown_text.h"
#include "util/ascii.h"

namespace vorlix {

// Sorts trimmed cutting-condition lines by kind, reads names and rows out of them, and records
// notes on input that was refused or may have been misread. The kind found by classifyLine decides
// which reader and which note function fits a line. Rows without quotes are scanned in place,
// while rows with quotes go through FieldSplitter. The note functions only append to the list of
// notes and leave the parsed values alone. BlockNameWatch keeps its table from line to line to
// find names that became equal once shortened, until clear() empties it.
LineKind classifyLine(std::string_view trimmed) noexcept {
    if (trimmed.empty() || trimmed.front() == '#') return LineKind::Skip;
    // «"# speeds, by diameter",,» is a comment cell that holds a comma.
    if (trimmed.front() == '"' && isCommentLine(trimmed)) return LineKind::Skip;
    // Nearly every line is digits, points and commas, without either key's first letter.
    bool keyLetter = false;
    for (char c : trimmed) keyLetter |= (c == 'T') | (c == 'W');
    if (!keyLetter) return LineKind::CuttingData;
    // The keys count anywhere in the line, inside quotes or other fields too.
    if (trimmed.find("TOOL_TYPE") != std::string_view::npos) return LineKind::ToolType;
    // Reached only when TOOL_TYPE was not found, so a line holding both keys counts as a tool
    // type.
    if (trimmed.find("WORK_MAT") != std::string_view::npos) return LineKind::WorkMaterial;
    // A T or W without either key lands here as well, such as a heading line; the row parser then
    // refuses it.
    return LineKind::CuttingData;
}

namespace {

// The key is expected to open the line; whatever stands there loses exactly
// the key's length: «<BOM>TOOL_TYPE,ball» gives «YPE».
std::string_view afterKey(std::string_view trimmed, std::size_t keyLength) noexcept {
    // The min matters for a line shorter than the key: substr throws when it starts past the end,
    // and that would end the program in a noexcept function.
    std::string_view rest = trimmed.substr(std::min(keyLength, trimmed.size()));
    // All commas after the key are skipped, so empty cells before the first value do no harm; a
    // rest of nothing but commas gives an empty view.
    const std::size_t first = rest.find_first_not_of(',');
    return first == std::string_view::npos ? std::string_view{} : rest.substr(first);
}

// Printable ASCII except the double quote. One byte outside it, for instance from a multi-byte
// character, makes the callers refuse the whole name.
bool isAcceptedNameChar(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7E && c != '"';
}

bool isAcceptedName(std::string_view name) noexcept {
    return std::all_of(name.begin(), name.end(), isAcceptedNameChar);
}

// Hands each non-empty name of a work-material line, trimmed, to `take` with
// its field number (the key's field is 1, and each comma starts the next):
// the one split that both the names and their notes follow.
template <typename Take>
void forEachNameField(std::string_view trimmed, Take&& take) {
    std::string_view rest = trimmed.substr(std::min<std::size_t>(8, trimmed.size()));
    std::size_t field = 1;
    while (!rest.empty() && rest.front() == ',') {
        rest.remove_prefix(1);
        ++field;
    }
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = trimView(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (!name.empty()) take(name, field);
        ++field;
    }
}

}  // namespace

// 9 is the length of TOOL_TYPE. «TOOL_TYPE,, ball ,x» leaves « ball ,x» after the key and « ball »
// after the cut at the comma, which is then trimmed.
std::string toolTypeValue(std::string_view trimmed) {
    std::string_view rest = afterKey(trimmed, 9);
    rest = rest.substr(0, rest.find(','));
    return trim(rest);
}

// Adds to what `names` already holds, and keeps duplicates.
void appendWorkMaterialNames(std::string_view trimmed, std::vector<std::string>& names) {
    forEachWorkMaterialName(trimmed, [&names](std::string_view name) { names.emplace_back(name); });
}

void forEachWorkMaterialName(std::string_view trimmed, const std::function<void(std::string_view)>& take) {
    forEachNameField(trimmed, [&take](std::string_view name, std::size_t) {
        if (isAcceptedName(name)) take(name.substr(0, kMaxWorkMaterialLength));
    });
}

namespace {

// Fields 1 to 3 of a line without quotes, read in one pass where they lie:
// the text between commas. A line without a comma is one field, and no field
// follows a comma that ends the line: «10,800,» has two.
// `speedStart` and `feedStart`, when given, are set where those fields start,
// and `speedPoint` when the speed holds a point.
RowParse parsePlainRow(std::string_view line, CuttingRow& row, const char** speedStart = nullptr,
                       const char** feedStart = nullptr, bool* speedPoint = nullptr) {
    const char* p = line.data();
    const char* const end = p + line.size();
    const std::optional<double> diameter = scanDecimalField(p, end);
    if (!diameter || p == end || ++p == end) return RowParse::NoRow;
    if (speedStart != nullptr) *speedStart = p;
    const std::optional<std::int32_t> speed = scanIntegerField(p, end, speedPoint);
    if (!speed || p == end || ++p == end) return RowParse::NoRow;
    if (feedStart != nullptr) *feedStart = p;
    const std::optional<double> feed = scanDecimalField(p, end);
    if (!feed) return RowParse::NoRow;
    row = {*diameter, *speed, *feed};
    return RowParse::Row;
}

}  // namespace

// Fills `row` only when it returns RowParse::Row; the quoted route collects the fields in
// `candidate` until the third one is valid.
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
        // The speed has to be a 32-bit integer, while the diameter and the feed are read as
        // doubles below.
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
    // The splitter ran out before a third field, as for a quoted line with a diameter and a speed
    // only.
    return RowParse::NoRow;
}

namespace {

// Field 0 marks a note about the line as a whole; otherwise the number counts from 1.
void addNote(std::vector<ReadingNote>& notes, std::size_t line, NoteKind kind, std::size_t field,
             std::string_view text) {
    notes.push_back({NoteFile::CuttingCondition, line, kind, field, 0, 0, noteExcerpt(text)});
}

constexpr bool isAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// A digit as a spreadsheet may type it: ASCII, or full-width in UTF-8
// (EF BC 90..99) or Shift-JIS (82 4F..58).
bool holdsDigit(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (isAsciiDigit(text[i])) return true;
        // The length is tested before the following bytes are read, so a lead byte at the very end
        // of the text is just passed over.
        if (i + 2 < text.size() && u == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBC) {
            const auto v = static_cast<unsigned char>(text[i + 2]);
            if (v >= 0x90 && v <= 0x99) return true;
        }
        if (i + 1 < text.size() && u == 0x82) {
            const auto v = static_cast<unsigned char>(text[i + 1]);
            if (v >= 0x4F && v <= 0x58) return true;
        }
    }
    return false;
}

// «4.00E+00», «1e1»: digits and a point, an E, an optional sign, digits.
bool isExponentForm(std::string_view field) noexcept {
    const std::size_t e = field.find_first_of("eE");
    // An E in front has no number before it: «E5» is no exponent form, and neither is «1e», which
    // fails below for want of digits.
    if (e == std::string_view::npos || e == 0) return false;
    std::string_view exponent = field.substr(e + 1);
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
    if (exponent.empty()) return false;
    for (char c : exponent)
        if (!isAsciiDigit(c)) return false;
    return isNumericField(field.substr(0, e));
}

// Why `field`, number `n` (1 to 3) of a cutting-data line, is no value.
NoteKind faultOf(std::string_view field, std::size_t n) noexcept {
    if (field.empty()) return NoteKind::CutRowEmptyField;
    if (isSpreadsheetError(field)) return NoteKind::CutRowErrorValue;
    bool white = false;
    bool control = false;
    bool noBreak = false;
    bool wide = false;
    bool sign = false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        const auto u = static_cast<unsigned char>(c);
        white = white || isTrimSpace(c);
        control = control || (!isTrimSpace(c) && (u < 0x20 || u == 0x7F));
        sign = sign || c == '+' || c == '-';
        if (u < 0x80) continue;
        // «\xC2\x9B» is a control character in UTF-8, not a full-width one.
        const Utf8Char wideChar = utf8CharAt(field.substr(i));
        if (wideChar.length == 0) {
            wide = true;
            continue;
        }
        control = control || isHiddenCharacter(wideChar.code);
        noBreak = noBreak || isNoBreakSpace(wideChar.code);
        wide = wide || (!isHiddenCharacter(wideChar.code) && !isNoBreakSpace(wideChar.code));
        i += wideChar.length - 1;
    }
    if (control) return NoteKind::CutRowControlCharacter;
    if (white) return NoteKind::CutRowWhiteSpace;
    if (noBreak) return NoteKind::CutRowNoBreakSpace;
    if (wide) return NoteKind::CutRowFullWidth;
    if (isExponentForm(field)) return NoteKind::CutRowExponent;
    if (sign) {
        std::string unsigned_(field);
        std::erase_if(unsigned_, [](char c) { return c == '+' || c == '-'; });
        return isNumericField(unsigned_) ? NoteKind::CutRowSign : NoteKind::CutRowOther;
    }
    if (isNumericField(field)) {
        const bool fits = n == 2 ? integerValue(field).has_value() : decimalValue(field).has_value();
        if (!fits) return NoteKind::CutRowOutOfRange;
    }
    return NoteKind::CutRowOther;
}

// Which field stopped a cutting-data line that holds a digit from giving a row.
void noteRejectedRow(std::string_view trimmed, std::size_t line, std::vector<ReadingNote>& notes) {
    if (!holdsDigit(trimmed)) return;  // «Diameter,Spindle,Feed», «,,,»
    if (trimmed.find_first_of(",\"") == std::string_view::npos) {
        addNote(notes, line, NoteKind::CutRowNoComma, 0, trimmed);
        return;
    }
    FieldSplitter splitter(trimmed);
    std::string field;
    while (splitter.hasMore()) {
        if (splitter.next(field) != FieldSplitter::Step::Field) continue;
        const std::size_t n = splitter.fieldCount();
        if (n > 3) break;
        // The same tests as in parseCuttingRow, in the same field order, so the first field that
        // fails here is the one that stopped the row. Only that one is noted.
        const bool valid = isNumericField(field) &&
                           (n == 2 ? integerValue(field).has_value() : decimalValue(field).has_value());
        if (!valid) {
            addNote(notes, line, faultOf(field, n), n, field);
            return;
        }
    }
    // Every field seen was valid, but there were not enough: «10,800» ends with a count of 2.
    if (splitter.fieldCount() < 3) addNote(notes, line, NoteKind::CutRowTooFewFields, 0, trimmed);
}

// A row read cleanly may still hold a misread number.
// A field that a decimal-comma file makes doubtful; `shows` when the field
// itself shows the decimal comma.
void addDecimalCommaNote(std::vector<ReadingNote>& notes, std::size_t line, std::size_t field,
                         std::string_view text, bool shows) {
    notes.push_back({NoteFile::CuttingCondition, line, NoteKind::CutProbableDecimalComma, field, 0,
                     shows ? kShowsDecimalComma : 0, noteExcerpt(text)});
}

// What the values of a row read cleanly may still say: a zero («0,1,2», the
// column numbers pandas writes), a speed whose fraction was cut, digits
// grouped by points. `shifted`: the line was noted as shifted, which says
// more than its zero does.
void noteRowValues(std::string_view trimmed, std::string_view speed, std::string_view feed,
                   const CuttingRow& row, bool shifted, std::size_t line, std::vector<ReadingNote>& notes) {
    if (!shifted) {
        const std::size_t zero = row.diameter == 0.0     ? 1
                                 : row.spindleSpeed == 0 ? 2
                                 : row.feedRate == 0.0   ? 3
                                                         : 0;
        if (zero != 0) addNote(notes, line, NoteKind::CutRowZero, zero, trimmed);
    }
    if (const std::size_t point = speed.find('.'); point != std::string_view::npos) {
        if (isDotGroupedInteger(speed)) addDecimalCommaNote(notes, line, 2, speed, false);
        const std::string_view fraction = speed.substr(point + 1);
        if (fraction.find_first_of("123456789") != std::string_view::npos)
            notes.push_back({NoteFile::CuttingCondition, line, NoteKind::CutSpeedFraction, 2, 0,
                             static_cast<std::size_t>(row.spindleSpeed), noteExcerpt(speed)});
    }
    if (feed.find('.') != std::string_view::npos && isDotGroupedInteger(feed))
        addDecimalCommaNote(notes, line, 3, feed, false);
}

// A quoted row read cleanly may still hold a misread number: «"1,5"» reads
// as 15, «"0,800"» as 800, and in a file of decimal commas «"1,000"» as 1000.
void noteQuotedRow(std::string_view trimmed, std::size_t line, std::vector<ReadingNote>& notes) {
    FieldSplitter splitter(trimmed);
    std::string field;
    std::string speed;
    std::string feed;
    CuttingRow row;
    std::size_t numbers = 0;
    while (splitter.hasMore()) {
        if (splitter.next(field) != FieldSplitter::Step::Field) continue;
        const std::size_t n = splitter.fieldCount();
        if (isNumericField(field)) ++numbers;
        if (n > 3) continue;
        const FieldSplitter::DroppedComma dropped = splitter.droppedComma();
        if (dropped == FieldSplitter::DroppedComma::NotThousands) {
            addNote(notes, line, NoteKind::CutQuotedComma, n, field);
        } else if (dropped == FieldSplitter::DroppedComma::Thousands) {
            addDecimalCommaNote(notes, line, n, field, splitter.zeroBeforeComma());
            if (n == 1 && decimalValue(field).value_or(0.0) >= 1000.0)
                addNote(notes, line, NoteKind::CutDiameterGrouped, 1, field);
        }
        if (n == 1) row.diameter = decimalValue(field).value_or(0.0);
        // A copy of a number's text only: the notes stay small whatever a field holds.
        if (n == 2) {
            row.spindleSpeed = integerValue(field).value_or(0);
            if (field.size() <= kMaxNoteText) speed = field;
        }
        if (n == 3) {
            row.feedRate = decimalValue(field).value_or(0.0);
            if (field.size() <= kMaxNoteText) feed = field;
        }
    }
    noteRowValues(trimmed, speed, feed, row, false, line, notes);
    if (numbers > 3) {
        notes.push_back({NoteFile::CuttingCondition, line, NoteKind::CutExtraColumns, 0, 0, numbers,
                         noteExcerpt(trimmed)});
    }
}

void noteNames(std::string_view trimmed, std::size_t line, std::vector<ReadingNote>& notes) {
    forEachNameField(trimmed, [&](std::string_view name, std::size_t field) {
        if (!isAcceptedName(name))
            addNote(notes, line, NoteKind::CutNameDropped, field, name);
        else if (name.size() > kMaxWorkMaterialLength)
            addNote(notes, line, NoteKind::CutNameCut, field, name);
    });
}

// A row without quotes read cleanly may still be shifted: «4.0,10,000,1,200»
// reads as spindle 10, feed 0. Notes a field of three digits after the speed
// with digits behind it, one after the feed, or a last feed «0dd». Only the
// bytes of the feed, which starts at `feed`, and of the field after it are
// looked at.
// Returns where the feed's leading digits end.
const char* noteShiftedPlainRow(std::string_view trimmed, const char* feed, std::size_t line,
                                std::vector<ReadingNote>& notes) {
    const char* const end = trimmed.data() + trimmed.size();
    const char* p = feed;
    while (p != end && isAsciiDigit(*p)) ++p;
    const char* const feedDigits = p;
    const bool feedThreeDigits = p - feed == 3;
    while (p != end && *p != ',') ++p;
    const std::string_view third(feed, static_cast<std::size_t>(p - feed));
    if (p == end) {
        if (feedThreeDigits && third.size() == 3 && *feed == '0')
            addNote(notes, line, NoteKind::CutThousandsUnquoted, 3, third);
        return feedDigits;
    }
    const char* const fourth = ++p;
    while (p != end && isAsciiDigit(*p)) ++p;
    const bool fourthDigits = p != fourth && (p == end || *p == ',');
    if (feedThreeDigits && third.size() == 3 && fourthDigits) {
        addNote(notes, line, NoteKind::CutThousandsUnquoted, 3, third);
    } else if (fourthDigits && p - fourth == 3) {
        addNote(notes, line, NoteKind::CutThousandsUnquoted, 4,
                std::string_view(fourth, static_cast<std::size_t>(p - fourth)));
    } else {
        // «1.0,20000,400,5»: a hidden or extra column; «…,roughing» is a remark.
        std::size_t numbers = 3;
        for (const char* f = fourth;;) {
            const char* const comma = std::find(f, end, ',');
            if (isNumericField(std::string_view(f, static_cast<std::size_t>(comma - f)))) ++numbers;
            if (comma == end) break;
            f = comma + 1;
        }
        if (numbers > 3)
            notes.push_back({NoteFile::CuttingCondition, line, NoteKind::CutExtraColumns, 0, 0, numbers,
                             noteExcerpt(trimmed)});
    }
    return feedDigits;
}

// What a row without quotes read cleanly may say besides a shift: its speed
// holds a point, its feed's digits end in a point and three digits
// («20.000»), or it holds a zero. Every row of a file is asked; only the
// bytes the scan already passed are looked at.
bool mayNoteValues(const CuttingRow& row, bool speedPoint, const char* feed, const char* feedDigits,
                   const char* end) noexcept {
    const char* const q = feedDigits;
    const bool feedGrouped = q != feed && q - feed <= 3 && end - q >= 4 && *q == '.' && isAsciiDigit(q[1]) &&
                             isAsciiDigit(q[2]) && isAsciiDigit(q[3]) &&
                             (end - q == 4 || q[4] == '.' || q[4] == ',');
    return speedPoint || feedGrouped || row.diameter == 0.0 || row.spindleSpeed == 0 || row.feedRate == 0.0;
}

}  // namespace

RowParse parseCuttingRow(std::string_view trimmed, CuttingRow& row, std::size_t line,
                         std::vector<ReadingNote>& notes) {
    if (trimmed.find('"') != std::string_view::npos) {
        const RowParse parse = parseCuttingRow(trimmed, row);
        noteCuttingLine(trimmed, LineKind::CuttingData, parse, line, notes);
        return parse;
    }
    const char* speed = nullptr;
    const char* feed = nullptr;
    bool speedPoint = false;
    const RowParse parse = parsePlainRow(trimmed, row, &speed, &feed, &speedPoint);
    if (parse != RowParse::Row) {
        noteRejectedRow(trimmed, line, notes);
        return parse;
    }
    const std::size_t before = notes.size();
    const char* const feedDigits = noteShiftedPlainRow(trimmed, feed, line, notes);
    const char* const end = trimmed.data() + trimmed.size();
    if (mayNoteValues(row, speedPoint, feed, feedDigits, end)) [[unlikely]] {
        const char* const feedEnd = std::find(feed, end, ',');
        noteRowValues(trimmed, std::string_view(speed, static_cast<std::size_t>(feed - 1 - speed)),
                      std::string_view(feed, static_cast<std::size_t>(feedEnd - feed)), row,
                      notes.size() != before, line, notes);
    }
    return parse;
}

void noteLineShapes(std::string_view raw, std::string_view trimmed, LineKind kind, std::size_t line,
                    std::vector<ReadingNote>& notes) {
    if (line != 1 && startsWithByteOrderMark(raw)) addNote(notes, line, NoteKind::ByteOrderMarkInside, 0, {});
    if (line != 1 && holdsCrLineEnd(trimmed)) addNote(notes, line, NoteKind::CrLineEndsInside, 0, trimmed);
    if (kind == LineKind::Skip && !trimmed.empty() && startsWithSpreadsheetError(trimmed))
        addNote(notes, line, NoteKind::SpreadsheetErrorLine, 1, trimmed);
}

void noteCuttingLine(std::string_view trimmed, LineKind kind, RowParse parse, std::size_t line,
                     std::vector<ReadingNote>& notes) {
    switch (kind) {
    case LineKind::Skip: return;
    case LineKind::ToolType:
        // «"TOOL_TYPE",ball» loses its first nine bytes all the same.
        if (!trimmed.starts_with("TOOL_TYPE")) addNote(notes, line, NoteKind::CutKeyNotAtStart, 0, trimmed);
        return;
    case LineKind::WorkMaterial:
        if (!trimmed.starts_with("WORK_MAT")) addNote(notes, line, NoteKind::CutKeyNotAtStart, 0, trimmed);
        noteNames(trimmed, line, notes);
        return;
    case LineKind::CuttingData:
        if (parse == RowParse::Row && trimmed.find('"') == std::string_view::npos) {
            // The one-pass form notes a clean row as it reads it.
            CuttingRow row;
            parseCuttingRow(trimmed, row, line, notes);
        } else if (parse == RowParse::Row) {
            noteQuotedRow(trimmed, line, notes);
        } else if (parse == RowParse::NoRow) {
            noteRejectedRow(trimmed, line, notes);
        }
        return;
    }
}

}  // namespace vorlix
