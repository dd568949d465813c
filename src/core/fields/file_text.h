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

// What makes a whole file unreadable as comma-separated text, from its first
// bytes (a few KiB): UTF-16, NUL bytes in the first line, CR-only line ends,
// tabs instead of commas. Nothing for an ordinary file.
std::optional<NoteKind> wholeFileCause(std::string_view start) noexcept;

// Bytes of a file that wholeFileCause needs at most.
inline constexpr std::size_t kFileStartBytes = 4096;

}  // namespace vorlix
