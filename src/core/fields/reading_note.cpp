// SPDX-License-Identifier: MIT
#include "fields/reading_note.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vorlix {

// Collects the notes of one read under a limit and sorts out those that depend on decimal commas.
// The collector keeps the first notes up to its limit while its total counts the rest as well, and
// notes() reports the difference. The watch stands before the collector: it holds doubtful notes
// until a field shows a decimal comma, then merges them in by line. Its finish belongs after the
// last take and before notes() is read.
std::string noteExcerpt(std::string_view text) { return std::string(text.substr(0, kMaxNoteText)); }

void NoteCollector::add(ReadingNote note) {
    ++total_;
    if (kept_.size() < limit_) kept_.push_back(std::move(note));
}

void NoteCollector::addFirst(ReadingNote note) {
    ++total_;
    // With a limit of 0 nothing is kept, and the note only counts.
    if (limit_ == 0) return;
    kept_.insert(kept_.begin(), std::move(note));
    if (kept_.size() > limit_) kept_.pop_back();
}

void NoteCollector::addAll(std::vector<ReadingNote>&& notes) {
    for (ReadingNote& note : notes) add(std::move(note));
    notes.clear();
}

std::vector<ReadingNote> NoteCollector::notes() const {
    std::vector<ReadingNote> out = kept_;
    if (total_ > kept_.size()) {
        ReadingNote more;
        more.file = kept_.empty() ? NoteFile::CuttingCondition : kept_.back().file;
        more.kind = NoteKind::MoreNotes;
        // With 205 notes counted and 200 kept, the closing note says 5; the result can thus be one
        // longer than the limit.
        more.number = total_ - kept_.size();
        out.push_back(std::move(more));
    }
    return out;
}

void NoteCollector::mergeByLine(std::vector<ReadingNote>&& notes, std::size_t leftOut) {
    total_ += notes.size() + leftOut;
    // An index, because the insert may reallocate and invalidate iterators.
    const auto middle = static_cast<std::ptrdiff_t>(kept_.size());
    kept_.insert(kept_.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
    notes.clear();
    // Notes about the whole file (line 0) stay first.
    std::inplace_merge(kept_.begin(), kept_.begin() + middle, kept_.end(),
                       [](const ReadingNote& a, const ReadingNote& b) { return a.line < b.line; });
    if (kept_.size() > limit_) kept_.resize(limit_);
}

namespace {

bool isDecimalCommaKind(NoteKind kind) noexcept {
    return kind == NoteKind::CalcProbableDecimalComma || kind == NoteKind::CutProbableDecimalComma;
}

}  // namespace

void DecimalCommaWatch::take(ReadingNote note, NoteCollector& out) {
    const bool doubtful = isDoubtfulNote(note);
    if (doubtful && !shown_) {
        if (held_.size() < NoteCollector::kDefaultLimit)
            held_.push_back(std::move(note));
        else
            ++heldLeftOut_;
        return;
    }
    // «"1,5"» (a comma before other than three digits) or «"0,800"».
    const bool shows = note.kind == NoteKind::CalcQuotedComma || note.kind == NoteKind::CutQuotedComma ||
                       (isDecimalCommaKind(note.kind) && note.number == kShowsDecimalComma);
    // The file is named once a note of this kind says more than «"1,5"» alone does.
    explains_ = explains_ || isDecimalCommaKind(note.kind) || (shows && !held_.empty());
    if (shows && !shown_) {
        shown_ = true;
        out.mergeByLine(std::move(held_), heldLeftOut_);
        // The merge leaves the vector empty; the swap also gives back its memory.
        std::vector<ReadingNote>().swap(held_);
        heldLeftOut_ = 0;
    }
    if (out.full())
        out.countLeftOut();
    else
        out.add(std::move(note));
}

void DecimalCommaWatch::countHeld(std::size_t count, NoteCollector& out) noexcept {
    if (count == 0) return;
    // Before a comma is shown the count waits with the held notes; afterwards it goes straight to
    // the collector.
    if (!shown_) {
        heldLeftOut_ += count;
        return;
    }
    explains_ = true;
    out.countLeftOut(count);
}

void DecimalCommaWatch::finish(NoteCollector& out) {
    // In a file that showed no decimal comma, held notes stay here and do not reach the collector.
    // named_ makes a second call harmless.
    if (!shown_ || !explains_ || named_) return;
    named_ = true;
    out.addFirst({file_, 0, NoteKind::FileDecimalCommas, 0, 0, 0, {}});
}

}  // namespace vorlix
