// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "platform/line_source.h"
#include "registration/cutting_condition.h"

namespace vorlix {

// One line of a cutting-condition file as the reading rules see it.
struct ReadLine {
    std::size_t number = 0;            // 1-based
    std::string_view text;             // trimmed; valid until the next call of next()
    LineKind kind = LineKind::Skip;    // classifyLine of the text
    RowParse parse = RowParse::NoRow;  // parseCuttingRow of a cutting-data line
};

// What the next stretch of a cutting-condition file gives: either the rows
// of consecutive cutting-data lines, or one line that does something else.
struct ReadItem {
    // The rows, in file order; blank lines, comments and cutting-data lines
    // without a row among them are left out, for they change nothing.
    std::span<const CuttingRow> rows;
    // When there are no rows: a tool-type line, a work-material line or a
    // cutting-data line with an unbalanced quote; else a line of kind Skip.
    ReadLine line;
    // The notes of the lines this item stands for, in file order: of that
    // one line, or of the lines among the rows (also when none gave a row).
    std::span<const ReadingNote> notes;
    // Further notes of these lines that were counted but not kept: a stretch
    // of the file keeps no more notes than a collector would.
    std::size_t notesLeftOut = 0;
    // The same of notes that only a file of decimal commas makes notes
    // (isDoubtfulNote), which take no room of the others.
    std::size_t doubtfulLeftOut = 0;
    // The lines this item stands for that hold an odd number of double
    // quotes (a quoted cell with a line break opens or closes there), in
    // order, comments and lines without notes included.
    std::span<const std::size_t> oddQuoteLines;
    // The last line this item stands for.
    std::size_t lastLine = 0;
};

// The lines of a cutting-condition file, read in chunks on one thread and
// classified and parsed ahead on a few others while the caller takes them in
// order, rows in bulk. It yields what trimming, classifyLine and
// parseCuttingRow give one line at a time, with the notes of noteCuttingLine;
// it only reads the source further ahead. A UTF-8 byte-order mark before line
// 1 is no part of it. A small file is read on the caller's thread alone.
class LineReader {
public:
    // `workers`: threads that parse besides the caller's and the one that
    // reads, at most three; negative: one for every four processors this
    // process may use beyond the first (none on fewer than five).
    explicit LineReader(LineSource& source, int workers = -1, std::size_t linesPerChunk = 4096);
    ~LineReader();  // stops the threads
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Leaves out the line notes that `cause`, the whole file's, explains
    // (explainedByFileCause); call before the first next().
    void leaveOutNotesExplainedBy(NoteKind cause) noexcept;

    // The next item, valid until the next call; false at the end of the
    // source or after a read error.
    bool next(ReadItem& item);
    // True when reading stopped on an I/O error rather than at the end.
    bool failed() const noexcept;

private:
    class State;
    std::unique_ptr<State> state_;
};

}  // namespace vorlix
