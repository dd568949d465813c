// SPDX-License-Identifier: MIT
#include <algorithm>
#include <functional>
#include <limits>

#include "registration/cutting_condition.h"

namespace vorlix {

// Finds work-material names that became equal within a block because at least one was cut short,
// and adds one note per name and line. An open-addressed table holds only name indices plus one,
// with 0 for an empty slot, so nameAt must keep answering for earlier indices until clear starts
// the next block.
void BlockNameWatch::addLine(std::size_t line, std::size_t from, std::size_t to, const NameAt& nameAt,
                             std::span<const ReadingNote> lineNotes, std::vector<ReadingNote>& notes) {
    const bool anyCut = std::any_of(lineNotes.begin(), lineNotes.end(),
                                    [](const ReadingNote& n) { return n.kind == NoteKind::CutNameCut; });
    for (std::size_t i = from; i < to; ++i) {
        // Past four thousand million names in one block the indices would not fit; no line holds that many.
        if (i >= std::numeric_limits<std::uint32_t>::max()) return;
        const std::string_view name = nameAt(i);
        const bool cut = anyCut && std::any_of(lineNotes.begin(), lineNotes.end(), [&](const ReadingNote& n) {
                             return n.kind == NoteKind::CutNameCut &&
                                    std::string_view(n.text).substr(0, kMaxWorkMaterialLength) == name;
                         });
        // Keeps the table at most half full: with 64 slots, the 33rd distinct name gives 66 > 64
        // and doubles it. An empty table grows here too, before slotOf needs a slot.
        if (2 * (distinct_ + 1) > slots_.size()) grow(nameAt);
        const std::size_t slot = slotOf(name, nameAt);
        if (slots_[slot] == 0) {
            slots_[slot] = static_cast<std::uint32_t>(i + 1);
            if (cut_.size() <= i) cut_.resize(std::max(i + 1, 2 * cut_.size()));
            cut_[i] = cut;
            ++distinct_;
            continue;
        }
        const std::size_t first = slots_[slot] - 1;
        const bool merged = cut || cut_[first];
        // Stays set, so a later uncut repeat of this name is reported as well.
        cut_[first] = merged;
        if (!merged) continue;  // the same name twice, as typed, is allowed
        bool said = false;
        for (auto n = notes.rbegin(); n != notes.rend() && n->line == line && !said; ++n)
            said = n->kind == NoteKind::CutNamesMerged && n->text == name;
        if (!said)
            notes.push_back(
                {NoteFile::CuttingCondition, line, NoteKind::CutNamesMerged, 0, 0, 0, noteExcerpt(name)});
    }
}

void BlockNameWatch::clear() noexcept {
    // Keeps the room of an ordinary block; a huge one gives it back.
    if (slots_.size() > 4096) {
        std::vector<std::uint32_t>().swap(slots_);
        std::vector<bool>().swap(cut_);
    } else {
        // Old flags may stay in cut_, since addLine sets a name's flag anew when it claims a slot.
        std::fill(slots_.begin(), slots_.end(), 0);
    }
    distinct_ = 0;
}

// Needs a power-of-two size for the mask and at least one empty slot, or the search for an absent
// name would never end.
std::size_t BlockNameWatch::slotOf(std::string_view name, const NameAt& nameAt) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(name)&mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == 0 || nameAt(slots_[slot] - 1) == name) return slot;
    }
}

void BlockNameWatch::grow(const NameAt& nameAt) {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, 2 * old.size()), 0);
    // Slots depend on the table's size, so each entry is placed again; cut_ goes by name index and
    // stays valid.
    for (const std::uint32_t entry : old)
        if (entry != 0) slots_[slotOf(nameAt(entry - 1), nameAt)] = entry;
}

}  // namespace vorlix
