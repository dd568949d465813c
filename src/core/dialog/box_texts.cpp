// SPDX-License-Identifier: MIT
#include "dialog/box_texts.h"

#include <algorithm>
#include <utility>

#include "catalogue/dialog_texts.h"
#include "catalogue/note_texts.h"
#include "command/report.h"

namespace vorlix {

// Builds the texts that message boxes show beneath their main message, mostly as a pair of a short
// informative part and a details part. Notes become lines once; notesShown then cuts that list for
// the informative part, while joined turns the whole list into the details, so both parts come
// from the same lines. Everything works on the values passed in and returns new strings, so
// nothing here is shown or remembered.
std::vector<std::string> noteLines(Language language, const NoteCollector& notes, const std::string& path) {
    std::vector<std::string> lines;
    for (const ReportNote& note : reportNotes(language, notes, path, false)) lines.push_back(note.lineText());
    return lines;
}

std::string joined(std::span<const std::string> lines) {
    std::string text;
    for (const std::string& line : lines) {
        // The break goes in front of a line once there is text, so the last line gets none after
        // it: {"a", "", "b"} gives "a\n\nb".
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

std::vector<std::string> notesShown(Language language, std::size_t total,
                                    std::span<const std::string> lines) {
    // The smaller of the two keeps the insert below within `lines`. Seven lines give the heading,
    // five notes and "…"; five lines give no "…".
    const std::size_t shown = std::min(lines.size(), kNotesShown);
    std::vector<std::string> first{noteCountText(language, total)};
    first.insert(first.end(), lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(shown));
    if (shown < lines.size()) first.emplace_back("…");
    return first;
}

BoxTexts overwriteQuestionTexts(Language language, const OverwriteFacts& facts, const std::string& calFile) {
    std::vector<std::string> lines{destinationLine(language, facts.standing.path)};
    const std::vector<std::string> notes = noteLines(language, facts.calculationNotes, calFile);
    // Read before the question: a shifted table is seen before the good file is gone.
    if (!notes.empty()) {
        const std::vector<std::string> shown = notesShown(language, facts.calculationNotes.total(), notes);
        lines.insert(lines.end(), shown.begin(), shown.end());
    }
    // An empty text means there is nothing to warn about, and no blank line is added for it.
    if (std::string undo = cannotBeUndoneText(language, facts); !undo.empty())
        lines.push_back(std::move(undo));
    return {joined(lines), joined(notes)};
}

BoxTexts completionTexts(Language language, const CommandOutcome& outcome, const std::string& destination,
                         int version, std::span<const std::string> notes) {
    WrittenAs as = WrittenAs::Created;
    // Either sign of a replaced file is enough. Whether the old one was kept then picks the
    // wording, and a replacement that is neither Kept nor notKept() gets the plain Replaced.
    if (outcome.kept.replaced || outcome.replacedFile) {
        if (outcome.kept.result == KeepResult::Kept)
            as = WrittenAs::ReplacedAndKept;
        else if (outcome.kept.notKept())
            as = WrittenAs::ReplacedNotKept;
        else
            as = WrittenAs::Replaced;
    }
    std::vector<std::string> lines{writtenLine(language, as, version, destination),
                                   writtenCountsLine(language, outcome.sections, outcome.records)};
    if (!notes.empty()) {
        // The count in the heading comes from the collectors of both input files, not from the
        // number of lines passed in.
        const std::size_t total = outcome.calculationNotes.total() + outcome.cuttingNotes.total();
        const std::vector<std::string> shown = notesShown(language, total, notes);
        lines.insert(lines.end(), shown.begin(), shown.end());
    }
    return {joined(lines), joined(notes)};
}

std::string cannotOpenText(Language language, const std::string& path, const std::string& reason,
                           std::span<const LaunchAttempt> tried) {
    std::vector<std::string> lines{reason.empty() ? path : path + ": " + reason};
    if (!tried.empty()) lines.emplace_back(programsTriedHeading(language));
    for (const LaunchAttempt& a : tried)
        lines.push_back(programTriedLine(language, a.program, a.end, a.number, a.message));
    return joined(lines);
}

}  // namespace vorlix
