// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

#include "fields/reading_note.h"

namespace vorlix {

// `firstLine` without a leading UTF-8 byte-order mark. Readers call it on
// line 1 only, before trimming.
std::string_view skipByteOrderMark(std::string_view firstLine) noexcept;

// True for a trimmed line of either file that is a comment: it starts with
// "#", or its first field is double-quoted and, trimmed inside its quotes,
// starts with "#" (a spreadsheet's comment cell holding a comma).
bool isCommentLine(std::string_view trimmed) noexcept;

// True for a field, with or without its double quotes, that holds a
// spreadsheet's error value: «#VALUE!», «#N/A», «#DIV/0!», LibreOffice's
// «Err:502», and their German and French forms («#WERT!», «#NV», «#VALEUR!»).
bool isSpreadsheetError(std::string_view field) noexcept;

// True for a comment line whose first cell is a spreadsheet's error value:
// the row the cell stood in is lost.
bool startsWithSpreadsheetError(std::string_view trimmed) noexcept;

// True for digits grouped by points in threes: «20.000», «1.200», «1.234.567».
bool isDotGroupedInteger(std::string_view field) noexcept;

// True for a line, past the file's first, that starts with a UTF-8 byte-order
// mark (two files joined), before trimming.
bool startsWithByteOrderMark(std::string_view raw) noexcept;

// True for a trimmed line that holds a CR which ends no line of its own
// («1.0,800,300\r2.0,500,120»): a block with CR-only line ends.
bool holdsCrLineEnd(std::string_view trimmed) noexcept;

// What makes a whole file unreadable as comma-separated text, from its first
// bytes (a few KiB): UTF-16, NUL bytes in the first line, CR-only line ends,
// tabs or semicolons instead of commas (also with «sep=;» first). Nothing for
// an ordinary file.
std::optional<NoteKind> wholeFileCause(std::string_view start) noexcept;

// Bytes of a file that wholeFileCause needs at most.
inline constexpr std::size_t kFileStartBytes = 4096;

// Whether a line-level note of `kind` only repeats what the whole file's
// `cause` says: a tab-separated file has no other field to name.
bool explainedByFileCause(NoteKind cause, NoteKind kind) noexcept;

}  // namespace vorlix
