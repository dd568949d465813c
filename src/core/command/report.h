// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "command/registration_command.h"
#include "command/restore_command.h"
#include "command/results.h"
#include "history/history_store.h"
#include "platform/dry_run_file_system.h"

namespace vorlix {

// The words a report is told in: a language, and whose texts — the
// window's (the catalogue's set as it is) or the command line's (real
// English where the English set holds "").
struct Words {
    enum class Set { Window, CommandLine };
    // From a language alone: the window's texts.
    Words(Language lang, Set texts = Set::Window) noexcept : language(lang), set(texts) {}
    Language language;
    Set set;
    std::string_view message(MessageId id) const noexcept;
};

// One reading note of an input: the file, its line (0 for the whole file) and its text.
struct ReportNote {
    std::string path;
    std::size_t line = 0;
    std::string text;
    bool ofCalculationFile = false;
    bool operator==(const ReportNote&) const = default;

    // «/data/calc.csv:3: text», as a box lists a note.
    std::string lineText() const;
};

// How the work a report is about ended, as its front ends tell it apart.
enum class ReportEnd {
    Done,     // registered or restored, or a stage that succeeded on its own
    Checked,  // a dry run that would have registered
    Kept,     // the existing file was kept: declined or cancelled
    Failed,   // a failure with its message
};

// An outcome of a registration, a check or a restore as every front end
// presents it, built once: the window's boxes, the command line's lines and
// its JSON events all render this value and build no text of their own.
struct Report {
    ReportEnd end = ReportEnd::Done;
    ResultRow row;                  // message, focus and exit status
    FileLine where;                 // the file (and line) the message is about; empty for none
    std::string text;               // the catalogue's text of row.message in the language of the run
    std::string reason;             // why: a strict failure, the note at fault, a refusal, the system's error
    std::vector<ReportNote> notes;  // of both inputs, the calculation file's first
    std::size_t noteTotal = 0;      // counted, also those left out
    std::string input;              // the cutting-condition file; empty for a restore
    std::string destination;        // the condition file aimed at, as the paths given name it
    std::string written;            // the file written, absolute; empty when none was
    bool replaced = false;          // a file stood at the destination, and the question was put
    std::string realFolder;         // where a link inside NTBL led the file; empty when none did
    KeptVersion kept;               // what became of the file it replaced
    std::optional<DryRunWrite> check;  // what a dry run would have written
    int version = 0;                   // of a restore: the number asked for

    // "FILE[:LINE]", or empty.
    std::string whereText() const;
    // "WHERE: REASON", either alone when the other is empty.
    std::string detail() const;
};

// The reason of a failed outcome, in `lang`: the strict failure's count, the
// note at fault, the refusal of the destination, else the system's error;
// empty when none applies.
std::string failureReason(Language lang, const CommandOutcome& outcome);

// The report of a registration's outcome; `paths` name the inputs its notes
// are about, `asked` tells that the overwrite question was put, `dryRun` the
// file system of a check.
Report reportOf(const Words& words, const CommandOutcome& outcome, const CommandPaths& paths,
                bool asked = false, const DryRunFileSystem* dryRun = nullptr);

// The report of a restore of version `version` of `destination`.
Report reportOf(const Words& words, const RestoreOutcome& outcome, int version, bool asked);

// The notes of `notes` about the file `path`, in `lang`.
std::vector<ReportNote> reportNotes(Language lang, const NoteCollector& notes, const std::string& path,
                                    bool calculation);

// The line of the overwrite question that says the replacement cannot be
// undone (the old file over the history's limit, unreadable, or the history
// unusable); empty when the old file will be kept or no history is kept.
std::string cannotBeUndoneText(Language lang, const OverwriteFacts& facts);

// One version of the history as a listing shows it.
struct VersionReport {
    std::string destination;
    int number = 0;
    std::int64_t timeNs = 0;
    std::uint64_t size = 0;
    std::string cuttingFile;  // what replaced it; both empty when a restore did
    std::string calculationFile;
    bool byRestore() const noexcept { return cuttingFile.empty() && calculationFile.empty(); }
};

VersionReport reportOf(const HistoryVersion& version);

// `path` made absolute against the working folder; as given when that fails.
std::string absolutePath(const std::string& path);

}  // namespace vorlix
