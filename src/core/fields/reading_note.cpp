// SPDX-License-Identifier: MIT
#include "fields/reading_note.h"

#include <utility>

namespace vorlix {

std::string noteExcerpt(std::string_view text) { return std::string(text.substr(0, kMaxNoteText)); }

void NoteCollector::add(ReadingNote note) {
    // Counted before the limit is tested: notes() derives the number left out from this total.
    ++total_;
    if (kept_.size() < limit_) kept_.push_back(std::move(note));
}

void NoteCollector::addFirst(ReadingNote note) {
    ++total_;
    if (limit_ == 0) return;
    kept_.insert(kept_.begin(), std::move(note));
    // With limit 2 and A, B kept, adding X leaves X, A and a total of 3, so notes() reports 1 left
    // out.
    if (kept_.size() > limit_) kept_.pop_back();
}

void NoteCollector::addAll(std::vector<ReadingNote>&& notes) {
    for (ReadingNote& note : notes) add(std::move(note));
    notes.clear();
}

std::vector<ReadingNote> NoteCollector::notes() const {
    std::vector<ReadingNote> out = kept_;
    // The closing note comes on top of the limit, so the result can hold limit + 1 notes.
    if (total_ > kept_.size()) {
        ReadingNote more;
        more.file = kept_.empty() ? NoteFile::CuttingCondition : kept_.back().file;
        more.kind = NoteKind::MoreNotes;
        more.number = total_ - kept_.size();
        out.push_back(std::move(more));
    }
    return out;
}

}  // namespace vorlix
