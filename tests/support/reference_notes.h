// SPDX-License-Identifier: MIT
#pragma once

// Literal readings of the note rules that the readers apply in one pass,
// written for obviousness rather than speed; the tests and the fuzz targets
// hold the core to them.

#include <cstddef>
#include <string_view>
#include <vector>

#include "fields/reading_note.h"

namespace vorlix::reference {

// The notes of `kind` among `notes`, in order.
inline std::vector<ReadingNote> ofKind(const std::vector<ReadingNote>& notes, NoteKind kind) {
    std::vector<ReadingNote> out;
    for (const ReadingNote& n : notes)
        if (n.kind == kind) out.push_back(n);
    return out;
}

inline bool isThreeDigits(std::string_view field) {
    return field.size() == 3 && field.find_first_not_of("0123456789") == std::string_view::npos;
}

// The notes of a cutting-data line without quotes that gave a row, found by
// splitting it at its commas: «4.0,10,000,1,200» reads as spindle 10, feed 0.
// A field of three digits after the speed with digits behind it, one after
// the feed, or a last feed «0dd».
inline std::vector<ReadingNote> shiftedPlainRowNotes(std::string_view trimmed, std::size_t line) {
    std::vector<ReadingNote> notes;
    const auto add = [&](std::size_t field, std::string_view text) {
        notes.push_back({NoteFile::CuttingCondition, line, NoteKind::CutThousandsUnquoted, field, 0, 0,
                         noteExcerpt(text)});
    };
    std::vector<std::string_view> fields;
    for (std::string_view rest = trimmed;;) {
        const std::size_t comma = rest.find(',');
        fields.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (fields.size() < 3) return notes;
    const std::string_view third = fields[2];
    if (fields.size() == 3) {
        if (isThreeDigits(third) && third.front() == '0') add(3, third);
        return notes;
    }
    const std::string_view fourth = fields[3];
    // «1.0,20000,400,roughing» is a row with a remark, not a shifted one.
    const bool fourthDigits =
        !fourth.empty() && fourth.find_first_not_of("0123456789") == std::string_view::npos;
    if (isThreeDigits(third) && fourthDigits)
        add(3, third);
    else if (isThreeDigits(fourth))
        add(4, fourth);
    return notes;
}

}  // namespace vorlix::reference
