// SPDX-License-Identifier: MIT
#include "calc/calculation_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fields/field_splitter.h"
#include "fields/file_text.h"
#include "fields/numeric_field.h"
#include "fields/quoted_span.h"
#include "util/ascii.h"

namespace vorlix {

namespace {

// The row whose name `label` is (1..12), compared without letter case; 0 for none.
std::size_t rowNamed(std::string_view label) noexcept {
    // The loop index counts from 0 but the answer counts from 1, which leaves 0 free for no match:
    // "cutfeed" sits at index 1 and gives 2. The whole label has to match, so "cutfeed2" gives 0.
    for (std::size_t r = 0; r < kCalcRowNames.size(); ++r)
        if (equalsIgnoreAsciiCase(label, kCalcRowNames[r])) return r + 1;
    return 0;
}

class CalcNotes {
public:
    explicit CalcNotes(NoteCollector& notes) noexcept : notes_(notes) {}

    // The notes added from now on are of line `line`; those of the line before go on.
    void beginLine(std::size_t line, bool oddQuotes) {
        endLine();
        line_ = line;
        oddQuotes_ = oddQuotes;
    }
    void add(std::size_t line, NoteKind kind, std::size_t field, std::size_t row, std::size_t number,
             std::string_view text) {
        if (notes_.full() && kind != NoteKind::CalcProbableDecimalComma &&
            kind != NoteKind::CalcQuotedComma) {
            ++lineLeftOut_;
            return;
        }
        lineNotes_.push_back({NoteFile::Calculation, line, kind, field, row, number, noteExcerpt(text)});
    }
    // A note about the whole file, after every line.
    void addForFile(NoteKind kind, std::size_t field, std::size_t number, std::string_view text) {
        flush();
        pass({NoteFile::Calculation, 0, kind, field, 0, number, noteExcerpt(text)});
    }
    // «"spindle<LF>factor",0.8,…»: a quoted cell with a line break fails the read
    // at one of its lines; the line that closes it, when a later one, names the
    // span, as the reason of the failure (found first).
    void failAt(LineSource& source, std::size_t line, std::string& room) {
        const std::size_t first = spans_.firstOfCellAt(line, oddQuotes_);
        std::size_t last = spans_.closesAt(line, oddQuotes_) ? line : 0;
        while (first != 0 && last == 0 && source.lineNumber() < first + kQuotedSpanLines &&
               source.nextLine(room)) {
            if (holdsOddQuotes(room)) last = source.lineNumber();
        }
        if (last != 0) {
            lineNotes_.clear();
            lineLeftOut_ = 0;
            spans_.drop();
            notes_.addFirst(spans_.spanNote(first, last));
            return;
        }
        flush();
    }
    // The notes of every line read go on.
    void flush() {
        endLine();
        spans_.finish();
    }
    // Names the file once when a field showed decimal commas.
    void finish() {
        flush();
        decimalCommas_.finish(notes_);
    }

private:
    void endLine() {
        if (line_ != 0) spans_.takeLine(line_, oddQuotes_, lineNotes_, lineLeftOut_);
        lineNotes_.clear();
        lineLeftOut_ = 0;
        line_ = 0;
    }
    void pass(ReadingNote note) { decimalCommas_.take(std::move(note), notes_); }

    NoteCollector& notes_;
    DecimalCommaWatch decimalCommas_{NoteFile::Calculation};
    QuotedSpanWatch spans_{NoteFile::Calculation,
                           [this](std::span<const ReadingNote> notes, std::size_t leftOut) {
                               notes_.countLeftOut(leftOut);
                               for (const ReadingNote& note : notes) pass(note);
                           }};
    std::size_t line_ = 0;
    bool oddQuotes_ = false;
    std::vector<ReadingNote> lineNotes_;
    std::size_t lineLeftOut_ = 0;
};

}  // namespace

CalcReadOutcome readCalculationLines(LineSource& source, CalcTable& table) {
    // The notes of this read go into a local collector and vanish with it; table and outcome come
    // from the same code as the longer read.
    NoteCollector none(0);
    return readCalculationLines(source, table, none);
}

CalcReadOutcome readCalculationLines(LineSource& source, CalcTable& table, NoteCollector& collector,
                                     CalcRowSources* rows) {
    resetCalcTable(table);
    CalcRowSources unseen;
    CalcRowSources& sources = rows != nullptr ? *rows : unseen;
    sources = {};
    CalcNotes notes(collector);
    // present[r][c]: row r+1 gave a number for column c+1.
    std::array<std::array<bool, kCalcColumns>, kCalcRows> present{};
    std::array<bool, kCalcColumns> anyValue{};

    std::string line;
    std::string field;
    std::size_t row = 0;
    while (source.nextLine(line)) {
        const std::size_t number = source.lineNumber();
        notes.beginLine(number, holdsOddQuotes(line));
        std::string_view text = line;
        if (number == 1) text = skipByteOrderMark(text);
        const std::string_view raw = text;
        text = trimView(text);
        if (number != 1 && startsWithByteOrderMark(raw))
            notes.add(number, NoteKind::ByteOrderMarkInside, 0, 0, 0, {});
        if (number != 1 && holdsCrLineEnd(text)) notes.add(number, NoteKind::CrLineEndsInside, 0, 0, 0, text);
        if (text.empty()) continue;
        if (isCommentLine(text)) {
            // «#DIV/0!,0.8,…»: a comment by the rules, and a row lost.
            if (startsWithSpreadsheetError(text))
                notes.add(number, NoteKind::SpreadsheetErrorLine, 1, 0, 0, text);
            continue;
        }
        ++row;
        if (row <= kCalcRows) sources[row - 1].line = number;
        // Past the twelfth only the quotes still count.
        if (row > kCalcRows) notes.add(number, NoteKind::CalcBeyondTwelveRows, 0, row, 0, text);
        bool allEmpty = true;
        std::size_t values = 0;  // numbers after the label
        bool pastSix = false;
        FieldSplitter splitter(text);
        while (splitter.hasMore()) {
            const FieldSplitter::Step step = splitter.next(field);
            // Data lines past the twelfth are still split: their quotes can fail the read.
            if (step == FieldSplitter::Step::Unbalanced) {
                notes.failAt(source, number, line);  // reads into the line's own room
                return {CalcResult::Invalid, number};
            }
            if (step != FieldSplitter::Step::Field) continue;
            const std::size_t column = splitter.fieldCount();  // field 1 is the label
            const std::string_view shown = trimView(field);
            allEmpty = allEmpty && shown.empty();
            if (row > kCalcRows) continue;
            if (column >= 2 && isNumericField(field)) {
                ++values;
                pastSix = pastSix || column > 7;
            }
            if (column == 1) {
                if (rows != nullptr) sources[row - 1].label = noteExcerpt(shown);
                const std::size_t named = rowNamed(shown);
                if (named != 0 && named != row)
                    notes.add(number, NoteKind::CalcLabelOfOtherRow, 1, row, named, shown);
            }
            if (column < 2 || column > 7) continue;
            // «80%», «5.00E-02», «０.３», « 0.3»: absent, as the format has it, but said.
            std::optional<double> value;
            if (isNumericField(field)) value = decimalValue(field);  // 310 digits read as infinity
            if (!value) {
                if (!shown.empty())
                    notes.add(number,
                              isSpreadsheetError(shown) ? NoteKind::CalcErrorValue : NoteKind::CalcNotANumber,
                              column, row, 0, field);
                continue;
            }
            // «"0,8"» is read as 8; «"0,800"» as 800, and in a file of decimal commas «"1,000"» as 1000.
            if (splitter.droppedComma() == FieldSplitter::DroppedComma::NotThousands)
                notes.add(number, NoteKind::CalcQuotedComma, column, row, 0, field);
            else if (splitter.droppedComma() == FieldSplitter::DroppedComma::Thousands)
                notes.add(number, NoteKind::CalcProbableDecimalComma, column, row,
                          splitter.zeroBeforeComma() ? kShowsDecimalComma : 0, field);
            const int c = static_cast<int>(column - 1);
            table.column(c).values[row - 1] = *value;
            present[row - 1][static_cast<std::size_t>(c - 1)] = true;
            sources[row - 1].present[static_cast<std::size_t>(c - 1)] = true;
            anyValue[static_cast<std::size_t>(c - 1)] = true;
        }
        // «spindl» alone gives no field; its label is the whole line.
        if (splitter.fieldCount() == 0 && row <= kCalcRows) {
            if (rows != nullptr) sources[row - 1].label = noteExcerpt(text);
            const std::size_t named = rowNamed(text);
            if (named != 0 && named != row)
                notes.add(number, NoteKind::CalcLabelOfOtherRow, 1, row, named, text);
            allEmpty = false;
        }
        // «spindl,1,2,3,4,5,6,7»: a hidden or extra column moves every value.
        if (pastSix) notes.add(number, NoteKind::CalcExtraColumns, 0, row, values, text);
        // «,,,,,,» a spreadsheet writes for a blank separator row.
        if (allEmpty && row <= kCalcRows) notes.add(number, NoteKind::CalcEmptyDataLine, 0, row, 0, text);
    }
    if (source.failed()) {
        notes.flush();
        // A file that cannot be read to its end is treated as one that cannot be opened.
        resetCalcTable(table);
        sources = {};
        return {CalcResult::CannotOpen, 0};
    }

    notes.finish();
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
        if (anyValue[ci] && !col.usable()) {
            std::string missing;
            for (std::size_t r = 0; r < kCalcRows; ++r) {
                if (present[r][ci]) continue;
                if (!missing.empty()) missing += ", ";
                missing += std::to_string(r + 1);
            }
            notes.addForFile(NoteKind::CalcColumnIncomplete, ci + 2,
                             static_cast<std::size_t>(col.processClass), missing);
        }
    }
    return {anyUsable ? CalcResult::Loaded : CalcResult::Invalid, 0};
}

}  // namespace vorlix
