// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calc_table.h"
#include "command/results.h"
#include "fields/reading_note.h"
#include "history/history_keeper.h"
#include "history/user_history.h"
#include "platform/file_system.h"
#include "registration/registration.h"

namespace vorlix {

// The three paths of a registration, used exactly as given.
struct CommandPaths {
    std::string cutFile;
    std::string calFile;
    std::string ntblPath;
};

// A file or folder and, where one applies, its line (0 when none).
struct FileLine {
    std::string path;
    std::size_t line = 0;
    bool operator==(const FileLine&) const = default;
};

// How a press of the register button, or one of its stages, ended.
struct CommandOutcome {
    StageResult result = Completion{};
    // What the failure is about, as built from the paths given: the path that
    // failed its check, the input file at fault (with its line where one
    // applies), or the condition file that could not be written. Empty on
    // success, after a declined replacement, and for an empty field.
    FileLine atFault;
    // The condition file aimed at, once the registration knew it: written
    // when the outcome is a success, else not replaced or not written.
    std::string conditionFile;
    // The errno behind the failure, where the system gave one; 0 otherwise.
    int systemError = 0;
    // Why the condition file was refused before anything was written there.
    TargetRefusal refusal = TargetRefusal::None;
    // The folder really written to, when a link inside NTBL led elsewhere; empty otherwise.
    std::string realFolder;
    // The file a successful registration replaced, and whether it was kept.
    KeptVersion kept;
    // The reading notes of each input this outcome read, in file order, also
    // on a failure; a whole file's cause (UTF-16, tabs, CR line ends) first.
    NoteCollector calculationNotes;
    NoteCollector cuttingNotes;
    // Where each row of the table came from, once the calculation file was read.
    CalcRowSources calcRows{};
    // The failure came from the notes alone, under NotePolicy::Strict.
    bool strictFailure = false;
    // A file stood at the destination when the question was asked about it
    // (told only to a run whose question is told what it is about).
    bool replacedFile = false;
    // What a successful registration wrote: "[COND]" sections and records.
    std::uint64_t sections = 0;
    std::uint64_t records = 0;

    Stage stage() const noexcept { return stageOf(result); }
    std::int32_t code() const noexcept { return codeOf(result); }
    bool succeeded() const noexcept { return code() == 0; }
    // The message to show: an error, the completion 2102, or 0 for none.
    MessageId message() const noexcept { return messageOf(result); }
    // The condition file this outcome wrote; empty when it wrote none.
    std::string writtenFile() const { return succeeded() ? conditionFile : std::string{}; }
};

// The notes of the input a failed outcome is about (its stage's file).
const NoteCollector* notesAtFault(const CommandOutcome& outcome) noexcept;
// The note that says why a failed outcome's file could not be read: a cause of
// the whole file, else the first note of the line at fault; nothing when none
// does, or after a strict failure.
const ReadingNote* reasonNote(const CommandOutcome& outcome) noexcept;

// The condition files a batch registered so far, so that a later file of the
// batch aimed at one of them is refused rather than replacing it: the same
// path, the same name in the same folder reached another way (a linked
// folder), or the same file under a name the share does not tell apart.
class BatchRecord {
public:
    // A condition file as a registration found it.
    struct Target {
        std::string path;
        std::optional<FileIdentity> folder;  // the folder it lies in
        std::optional<FileIdentity> file;    // the file standing there, if any
    };
    // RegisteredEarlier when `target` is one the batch registered.
    TargetRefusal refusalOf(const Target& target) const;
    void add(Target registered);

private:
    std::vector<Target> targets_;
};

// What the overwrite question can tell before anything is replaced.
struct OverwriteFacts {
    std::string fileName;            // as question 2201 names it
    StandingFile standing;           // the file there, by its absolute path
    NoteCollector calculationNotes;  // of the calculation file this run read
    // What would become of the file there: Kept, or why it cannot be undone
    // (TooLarge, Failed: unreadable or the history cannot be used). Off when
    // no history is kept, and then nothing is said.
    KeepResult keep = KeepResult::Off;
};
using AskOverwrite = std::function<bool(const OverwriteFacts& facts)>;

// What a reading note does to its stage: it is reported, or, strict, it also
// fails the stage (CalcResult::Invalid, RegistrationResult::CuttingRowsInvalid)
// with nothing written.
enum class NotePolicy { Report, Strict };

// The registration the register button runs, in both programs: the checks of
// the three paths, the calculation file into the table, and the condition file.
class RegistrationCommand {
public:
    // With `history`, the file a registration replaces is kept there first.
    explicit RegistrationCommand(FileSystem& files, NotePolicy policy = NotePolicy::Report,
                                 UserHistory* history = nullptr) noexcept
        : files_(files), policy_(policy), history_(history) {}

    // Stage 1: accepted, or rejected by the first check that failed.
    CommandOutcome validateInputs(const CommandPaths& paths) const;
    // Stage 1 in its two parts, which validateInputs runs in this order: the
    // cutting-condition file's path, then the paths a batch shares (the
    // calculation file and the machining-technology folder).
    CommandOutcome validateCutFile(const CommandPaths& paths) const;
    CommandOutcome validateSharedInputs(const CommandPaths& paths) const;
    // Stage 2: fills `table` from the calculation file; Loaded, CannotOpen or Invalid.
    CommandOutcome readCalculationFile(const CommandPaths& paths, CalcTable& table) const;
    // Stage 3: writes the condition file scaled by `table`; a RegistrationResult.
    // `check` may refuse the condition file before anything is asked or written;
    // `control` may stop it (Cancelled) and watches its reading.
    CommandOutcome registerConditionFile(const CommandPaths& paths, const CalcTable& table,
                                         const ConfirmOverwrite& confirm, const CheckTarget& check = {},
                                         const RunControl& control = {}) const;

    // The three stages in order, ending at the first that does not return 0;
    // after all three the outcome is a Completion. A stop asked for before the
    // registration's last step ends it as Cancelled, nothing changed.
    CommandOutcome run(const CommandPaths& paths, CalcTable& table, const ConfirmOverwrite& confirm,
                       const RunControl& control = {}) const;
    // The same, its question told what it is about, and the writing watched.
    CommandOutcome run(const CommandPaths& paths, CalcTable& table, const AskOverwrite& ask,
                       const RunControl& control, const WriteProgress& written) const;

    // A batch over several cutting-condition files. First, once: the shared
    // paths checked and the calculation file read into `table` (ends at
    // Validation or Calculation as run() does; paths.cutFile is not used).
    CommandOutcome prepareBatch(const CommandPaths& paths, CalcTable& table) const;
    // Then for each file, paths.cutFile: its path checked and the file
    // registered with `table` as prepareBatch read it. Ends as run() does. With
    // `record`, a condition file that an earlier file of the batch registered
    // is refused before anything is asked or written (CondFileCannotOpen,
    // RegisteredEarlier), and a registered one is added to it.
    CommandOutcome runPrepared(const CommandPaths& paths, const CalcTable& table,
                               const ConfirmOverwrite& confirm, BatchRecord* record = nullptr) const;
    // The same, its question told what it is about (the calculation file's
    // notes are those of prepareBatch, told once before the batch).
    CommandOutcome runPrepared(const CommandPaths& paths, const CalcTable& table, const AskOverwrite& ask,
                               BatchRecord* record) const;

private:
    CommandOutcome preparedWith(const CommandPaths& paths, const CalcTable& table,
                                const ConfirmOverwrite& confirm, const AskOverwrite* ask,
                                BatchRecord* record) const;
    CommandOutcome registerWith(const CommandPaths& paths, const CalcTable& table,
                                const ConfirmOverwrite& confirm, const CheckTarget& check,
                                const RunControl& control, const AskOverwrite* ask,
                                const NoteCollector* calculationNotes, const WriteProgress& written) const;

    FileSystem& files_;
    NotePolicy policy_;
    UserHistory* history_;
};

}  // namespace vorlix
