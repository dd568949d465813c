// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "command/registration_command.h"
#include "dialog/editor_launcher.h"
#include "fields/reading_note.h"

namespace vorlix {

// What a box shows beneath its catalogue text, and on request.
struct BoxTexts {
    std::string informative;
    std::string details;
};

// Notes a box lists beneath its text; all of them are in its details.
inline constexpr std::size_t kNotesShown = 5;

// The notes of `notes` about the file `path`, one a line.
std::vector<std::string> noteLines(Language language, const NoteCollector& notes, const std::string& path);
std::string joined(std::span<const std::string> lines);
// The heading with the count of `total` notes, the first kNotesShown of
// `lines` and "…" when there are more.
std::vector<std::string> notesShown(Language language, std::size_t total, std::span<const std::string> lines);

// Question 2201: where the file goes, the calculation file's notes (`calFile`
// names it) and, when the old file will not be kept, that it cannot be undone.
BoxTexts overwriteQuestionTexts(Language language, const OverwriteFacts& facts, const std::string& calFile);

// The completion box: what was done where and how much was written, then the
// notes. `version` is the number of the version the old file was kept as.
BoxTexts completionTexts(Language language, const CommandOutcome& outcome, const std::string& destination,
                         int version, std::span<const std::string> notes);

// Box 2012 about `path`: `reason` (the system's, when the file cannot be
// read) or each program that was tried and why it did not open the file.
std::string cannotOpenText(Language language, const std::string& path, const std::string& reason,
                           std::span<const LaunchAttempt> tried);

}  // namespace vorlix
