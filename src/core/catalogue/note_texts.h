// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "fields/reading_note.h"

namespace vorlix {

// The text of a note kind in `lang`, with the places {field}, {row},
// {number} and {text} for the note's values. Every kind has a text in both
// sets; these texts are new, so the English set holds real English.
std::string_view noteTemplate(Language lang, NoteKind kind) noexcept;

// The note's text in `lang`, its places filled; the text concerned comes out
// as valid UTF-8 with control bytes and bytes of no UTF-8 character as \xNN.
std::string noteText(Language lang, const ReadingNote& note);

// The heading of a list of `notes` notes, such as a completion box shows.
std::string noteCountText(Language lang, std::size_t notes);

// Why a stage failed under --strict: the number of notes it gave, in `lang`.
std::string strictReason(Language lang, std::size_t notes);

}  // namespace vorlix
