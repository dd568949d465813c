// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "fields/reading_note.h"

namespace vorlix {

// Lines after its first that a quoted cell with a line break may reach: a
// quote left open longer is a stray one, named at its own lines, and a file
// of stray quotes holds back the notes of no more than these lines at once.
inline constexpr std::size_t kQuotedSpanLines = 20;

// Whether `text` holds an odd number of double quotes: it opens a quoted
// cell that a later line closes, or closes one an earlier line opened.
bool holdsOddQuotes(std::string_view text) noexcept;

// Watches one file's line notes on their way, in file order, for quoted
// cells with a line break («"Diameter» on line 3, «(mm)",Spindle,Feed» on
// line 4): a line with an odd number of quotes and the lines up to the next
// such line, at most kQuotedSpanLines after it, give one QuotedLineBreak
// note in place of their own. Notes of an open cell are held back, bounded,
// until it closes or cannot close any more.
class QuotedSpanWatch {
public:
    // Receives the notes that go on, in file order, and a count of notes
    // that were counted but not kept.
    using Pass = std::function<void(std::span<const ReadingNote>, std::size_t leftOut)>;

    QuotedSpanWatch(NoteFile file, Pass pass) : file_(file), pass_(std::move(pass)) {}

    // The notes of a stretch of lines, in line order, later than every line
    // given before; `oddLines` are the lines of it with an odd number of
    // quotes, ascending, whether or not they have notes.
    void take(std::span<const ReadingNote> notes, std::span<const std::size_t> oddLines);
    // Line `line` alone, with `leftOut` notes of it counted but not kept.
    void takeLine(std::size_t line, bool odd, std::span<const ReadingNote> notes, std::size_t leftOut = 0);

    // The first line of the cell that line `line` (later than every line
    // given) would be a part of: the open one, or `line` itself when it
    // holds an odd number of quotes; 0 when none.
    std::size_t firstOfCellAt(std::size_t line, bool odd) const noexcept;
    // Whether an odd line `line` would close the open cell.
    bool closesAt(std::size_t line, bool odd) const noexcept;
    // The note of the cell from `first` to `last`.
    ReadingNote spanNote(std::size_t first, std::size_t last) const {
        return {file_, first, NoteKind::QuotedLineBreak, 0, 0, last, {}};
    }
    // The open cell is named elsewhere: its held notes are dropped.
    void drop() noexcept;
    // No line closes the open cell: its lines keep their notes.
    void finish();

private:
    void step(std::size_t line, bool odd, std::span<const ReadingNote> notes, std::size_t leftOut);
    void hold(std::span<const ReadingNote> notes, std::size_t leftOut);

    NoteFile file_;
    Pass pass_;
    std::size_t open_ = 0;  // the line that opened the cell; 0 when none is open
    std::vector<ReadingNote> held_;
    std::size_t heldLeftOut_ = 0;
};

}  // namespace vorlix
