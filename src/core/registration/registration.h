// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "calc/calc_table.h"
#include "fields/reading_note.h"
#include "platform/file_system.h"
#include "registration/condition_stream.h"
#include "registration/output_tally.h"

namespace vorlix {

// How a registration ended; the numbers are the stage's codes.
enum class RegistrationResult : std::int32_t {
    Registered = 0,
    Declined = 1,              // the user chose not to replace the existing file
    Cancelled = 2,             // the user stopped it while it ran; nothing shown, the old file kept
    CutFileCannotOpen = -1,    // missing, unreadable, not a regular file, or a read error
    ToolTypeInvalid = -2,      // empty, missing, or not a tool type
    CondFileCannotOpen = -3,   // the condition file cannot be opened, written or replaced
    WorkMaterialInvalid = -4,  // no accepted work-material name
    CuttingRowsInvalid = -5,   // no accepted cutting row, or an unbalanced quote in a data line
};

// Why a condition file was refused before it was looked at, asked about or
// written; None when it was not.
enum class TargetRefusal {
    None,
    RegisteredEarlier,  // an earlier file of the same batch was registered there
    ForeignLink,        // a link inside NTBL on the way there belongs to another user
};

struct RegistrationOutcome {
    RegistrationResult result = RegistrationResult::Registered;
    std::size_t line = 0;           // line of the cutting-condition file at fault, 0 if none
    std::string conditionFilePath;  // the file written, on Registered
    // The condition file aimed at, once its path is known: also when its
    // replacement was declined or failed.
    std::string target;
    int systemError = 0;  // the errno behind a failed open, write or replacement; 0 if none
    TargetRefusal refusal = TargetRefusal::None;  // why CondFileCannotOpen came before any write
    // The folder really written to (or aimed at), when a link inside NTBL led
    // elsewhere than the target's path says; empty otherwise.
    std::string realFolder;
    // CuttingRowsInvalid came from the notes under NoteHandling::strict alone.
    bool strictFailure = false;
    // What the condition file holds, on Registered: "[COND]" sections and records.
    std::uint64_t sections = 0;
    std::uint64_t records = 0;
};

// What becomes of the reading notes of the cutting-condition file.
struct NoteHandling {
    NoteCollector* notes = nullptr;  // receives them in file order; none are kept without it
    // Any note fails the registration as CuttingRowsInvalid before the
    // condition file is replaced: nothing is written.
    bool strict = false;
};

// Asked with the condition file's name when the destination exists; true replaces it.
using ConfirmOverwrite = std::function<bool(const std::string& fileName)>;

// Asked with the condition file's path as soon as it is known, before
// anything is asked or written there: a reason to refuse it, or None.
using CheckTarget = std::function<TargetRefusal(const std::string& target)>;

// Bytes of the cutting-condition file read so far, and its size at the open
// (0 when it has none to tell).
using ReadProgress = std::function<void(std::uint64_t read, std::uint64_t size)>;

// How a registration that runs for long is stopped and watched. `stop` is
// looked at between lines and blocks; a stop ends the run as Cancelled, the
// destination as it was. `progress` is called on the registration's thread
// whenever more of the file was read.
struct RunControl {
    std::stop_token stop;
    ReadProgress progress;
};

// The file standing at the destination, told before the overwrite question.
struct StandingFile {
    std::string path;  // the destination's absolute path, as the history names it
    std::uint64_t size = 0;
    bool readable = true;  // false: it cannot be read, so it cannot be kept
};

// What a window shows of a run beside its reading: `written` is told on the
// thread that writes how far the writing got, `standing` just before the
// overwrite question what the question is about.
struct RunWatch {
    WriteProgress written;
    std::function<void(const StandingFile&)> standing;
};

// Reads the cutting-condition file `cutFilePath` and registers its blocks,
// scaled by `table`, as NTBL/COND/STANDARD/<tool type>/<its file name>.
// Both paths arrive trimmed. The destination is replaced only when every block
// was written: on any result but Registered it keeps its previous content.
// `options` choose how the records are formatted (threads, pieces of work);
// the bytes written are the same for all. A destination that `check` refuses
// ends the run as CondFileCannotOpen with the refusal, nothing written.
// The file's notes go to `noting.notes`; on ToolTypeInvalid,
// WorkMaterialInvalid or CuttingRowsInvalid a cause of the whole file (UTF-16,
// tabs, CR line ends) comes first among them, as line 1. A `keeper` is aimed
// at the destination's absolute path and handed the file the replacement
// puts aside. `watch` follows the run as RunWatch says.
RegistrationOutcome registerConditions(FileSystem& files, const std::string& ntblPath,
                                       const std::string& cutFilePath, const CalcTable& table,
                                       const ConfirmOverwrite& confirm, const StreamOptions& options = {},
                                       const CheckTarget& check = {}, const RunControl& control = {},
                                       const NoteHandling& noting = {}, ReplacedFileKeeper* keeper = nullptr,
                                       const RunWatch& watch = {});

// The absolute path of `name` in the folder `folder`, the folder's links
// resolved where it can be looked up: how a destination is named in the history.
std::string absoluteDestination(const std::string& folder, const std::string& name);

}  // namespace vorlix
