// SPDX-License-Identifier: MIT
#include "fields/quoted_span.h"

#include <algorithm>

namespace vorlix {

// Folds the notes of a quoted cell that runs over several lines into one note. Both take and
// takeLine lead to step, which opens a cell at a line with an odd number of quotes, holds notes
// while it is open, and closes it at the next odd line within reach. The open line, the held notes
// and their overflow count change together. After the last line finish must be called, or notes
// still held do not reach the receiver.
bool holdsOddQuotes(std::string_view text) noexcept {
    if (text.find('"') == std::string_view::npos) return false;
    return std::count(text.begin(), text.end(), '"') % 2 == 1;
}

void QuotedSpanWatch::take(std::span<const ReadingNote> notes, std::span<const std::size_t> oddLines) {
    // Nearly always: no cell open and none opened here.
    if (open_ == 0 && oddLines.empty()) {
        if (!notes.empty()) pass_(notes, 0);
        return;
    }
    std::size_t n = 0;
    std::size_t o = 0;
    while (n < notes.size() || o < oddLines.size()) {
        const std::size_t line = o < oddLines.size() && (n == notes.size() || oddLines[o] <= notes[n].line)
                                     ? oddLines[o]
                                     : notes[n].line;
        std::size_t end = n;
        while (end < notes.size() && notes[end].line == line) ++end;
        const bool odd = o < oddLines.size() && oddLines[o] == line;
        if (odd) ++o;
        step(line, odd, notes.subspan(n, end - n), 0);
        n = end;
    }
}

void QuotedSpanWatch::takeLine(std::size_t line, bool odd, std::span<const ReadingNote> notes,
                               std::size_t leftOut) {
    if (open_ == 0 && !odd) {
        if (!notes.empty() || leftOut != 0) pass_(notes, leftOut);
        return;
    }
    step(line, odd, notes, leftOut);
}

std::size_t QuotedSpanWatch::firstOfCellAt(std::size_t line, bool odd) const noexcept {
    if (open_ != 0 && line <= open_ + kQuotedSpanLines) return open_;
    return odd ? line : 0;
}

bool QuotedSpanWatch::closesAt(std::size_t line, bool odd) const noexcept {
    return odd && open_ != 0 && line <= open_ + kQuotedSpanLines;
}

void QuotedSpanWatch::drop() noexcept {
    open_ = 0;
    held_.clear();
    heldLeftOut_ = 0;
}

void QuotedSpanWatch::finish() {
    open_ = 0;
    // The receiver gets a view into held_, so clearing has to wait until it returns.
    if (!held_.empty() || heldLeftOut_ != 0) pass_(held_, heldLeftOut_);
    held_.clear();
    heldLeftOut_ = 0;
}

void QuotedSpanWatch::step(std::size_t line, bool odd, std::span<const ReadingNote> notes,
                           std::size_t leftOut) {
    // Too far from its first line: that quote was a stray one.
    if (open_ != 0 && line > open_ + kQuotedSpanLines) finish();
    if (open_ == 0 && !odd) {
        if (!notes.empty() || leftOut != 0) pass_(notes, leftOut);
        return;
    }
    if (open_ == 0) {
        open_ = line;
        hold(notes, leftOut);
        return;
    }
    if (!odd) {
        hold(notes, leftOut);
        return;
    }
    // Built before drop, which resets open_. The closing line's own notes are left out too, since
    // this note stands for them.
    const ReadingNote span = spanNote(open_, line);
    drop();
    pass_(std::span<const ReadingNote>(&span, 1), 0);
}

void QuotedSpanWatch::hold(std::span<const ReadingNote> notes, std::size_t leftOut) {
    heldLeftOut_ += leftOut;
    for (const ReadingNote& note : notes) {
        if (held_.size() < NoteCollector::kDefaultLimit)
            held_.push_back(note);
        else
            ++heldLeftOut_;
    }
}

}  // namespace vorlix
