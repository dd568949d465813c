// SPDX-License-Identifier: MIT
#include "command/report.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "catalogue/command_line_texts.h"
#include "catalogue/dialog_texts.h"
#include "catalogue/note_texts.h"
#include "catalogue/system_error_texts.h"

namespace vorlix {
namespace {

// Called for the calculation file first and the cutting file second, which gives Report::notes its
// order. Entries are appended one by one, but noteTotal grows by the collector's own total(), so
// it can exceed the number of notes listed.
void addNotes(Report& report, Language lang, const NoteCollector& notes, const std::string& path,
              bool calculation) {
    // The loop owns the vector reportNotes returns, so each note can be moved out instead of
    // copied.
    for (ReportNote& note : reportNotes(lang, notes, path, calculation))
        report.notes.push_back(std::move(note));
    report.noteTotal += notes.total();
}

}  // namespace

std::string_view Words::message(MessageId id) const noexcept {
    return set == Set::CommandLine ? commandLineMessage(language, id) : lookupText(language, id);
}

std::string ReportNote::lineText() const {
    std::string shown = path;
    if (line != 0) shown.append(":").append(std::to_string(line));
    return shown.append(": ").append(text);
}

// Without a path the result is empty even when a line is set, so a bare ":3" cannot appear.
std::string Report::whereText() const {
    std::string at = where.path;
    // Appended, not concatenated: GCC 12 at -O3 warns of a false overlap in ":" + to_string().
    if (!at.empty() && where.line != 0) at.append(":").append(std::to_string(where.line));
    return at;
}

// When either half is empty, joining the two gives the other one alone, with no stray ": "; when
// both are empty the result is empty.
std::string Report::detail() const {
    const std::string at = whereText();
    if (at.empty() || reason.empty()) return at + reason;
    return at + ": " + reason;
}

// The first cause that applies wins. The strict case must come first because reasonNote gives
// nothing after a strict failure. It also dereferences notesAtFault unchecked, so strictFailure
// may be set only on a result whose stage has an input file with notes.
std::string failureReason(Language lang, const CommandOutcome& outcome) {
    if (outcome.strictFailure) return strictReason(lang, notesAtFault(outcome)->total());
    if (const ReadingNote* note = reasonNote(outcome)) return noteText(lang, *note);
    if (const std::string_view refusal = refusalReason(lang, outcome.refusal); !refusal.empty())
        return std::string(refusal);
    return systemErrorText(lang, outcome.systemError);
}

// The sign of the code picks the ending: positive means the existing file was kept, negative a
// failure. Zero is split further by stage, and Report's default of Done stands for a single stage
// that succeeded on its own.
Report reportOf(const Words& words, const CommandOutcome& outcome, const CommandPaths& paths, bool asked,
                const DryRunFileSystem* dryRun) {
    const Language lang = words.language;
    Report report;
    report.row = rowOf(outcome.result);
    report.text = words.message(report.row.message);
    report.input = paths.cutFile;
    report.destination = outcome.conditionFile;
    report.realFolder = outcome.realFolder;
    report.kept = outcome.kept;
    addNotes(report, lang, outcome.calculationNotes, paths.calFile, true);
    addNotes(report, lang, outcome.cuttingNotes, paths.cutFile, false);
    if (outcome.code() > 0) {
        report.end = ReportEnd::Kept;
    } else if (outcome.code() < 0) {
        report.end = ReportEnd::Failed;
        report.where = outcome.atFault;
        report.reason = failureReason(lang, outcome);
    } else if (outcome.stage() == Stage::Completed) {
        // Only the completed press fills in these fields; a lone stage returning 0 leaves
        // `replaced` false and `written` empty.
        report.replaced = asked;
        // back() needs at least one recorded write, so a dry run that recorded none keeps the
        // ending Done.
        if (dryRun != nullptr && !dryRun->writes().empty()) {
            report.end = ReportEnd::Checked;
            report.check = dryRun->writes().back();
        }
        report.written = absolutePath(outcome.conditionFile);
    }
    return report;
}

// `input` and `notes` stay empty here, since a restore reads no cutting-condition file. The switch
// has no default, so a compiler that warns about unhandled enumerators can point out a new
// RestoreResult.
Report reportOf(const Words& words, const RestoreOutcome& outcome, int version, bool asked) {
    Report report;
    report.row = rowOf(outcome.result);
    report.text = words.message(report.row.message);
    report.destination = outcome.destination;
    report.kept = outcome.kept;
    report.version = version;
    switch (outcome.result) {
    case RestoreResult::Restored:
        report.replaced = asked;
        report.written = outcome.destination;
        break;
    case RestoreResult::Declined: report.end = ReportEnd::Kept; break;
    case RestoreResult::NoSuchVersion:
    case RestoreResult::VersionUnusable:
    case RestoreResult::CondFileCannotOpen:
    case RestoreResult::HistoryUnavailable:
        report.end = ReportEnd::Failed;
        report.where = {outcome.destination, 0};
        // A refused link is said as a registration says it, before the system's error.
        if (const std::string_view refusal = refusalReason(words.language, outcome.refusal); !refusal.empty())
            report.reason = std::string(refusal);
        else
            report.reason = systemErrorText(words.language, outcome.systemError);
        break;
    }
    return report;
}

std::vector<ReportNote> reportNotes(Language lang, const NoteCollector& notes, const std::string& path,
                                    bool calculation) {
    std::vector<ReportNote> shown;
    for (const ReadingNote& note : notes.notes())
        shown.push_back({path, note.line, noteText(lang, note), calculation});
    return shown;
}

// Failed and NoRoom share a branch, and whether the standing file could be read decides the
// wording: NoRoom with a readable file is told as HistoryUnusable, an unreadable one as
// Unreadable.
std::string cannotBeUndoneText(Language lang, const OverwriteFacts& facts) {
    switch (facts.keep) {
    case KeepResult::TooLarge: return cannotBeUndoneLine(lang, UndoBlocker::TooLarge);
    case KeepResult::Failed:
    case KeepResult::NoRoom:
        return cannotBeUndoneLine(
            lang, facts.standing.readable ? UndoBlocker::HistoryUnusable : UndoBlocker::Unreadable);
    case KeepResult::Kept:
    case KeepResult::Off: break;
    }
    return {};
}

// The values are matched to VersionReport's members by position, so reordering that struct means
// reordering this list too.
VersionReport reportOf(const HistoryVersion& version) {
    const HistoryRecord& r = version.record;
    return {r.destination, version.number, r.timeNs, r.size, r.cuttingFile, r.calculationFile};
}

// The error_code overload reports a failure through `ec` instead of throwing, and the file need
// not exist for its path to be made absolute.
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

}  // namespace vorlix
