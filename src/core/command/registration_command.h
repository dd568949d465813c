// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "calc/calc_table.h"
#include "command/results.h"
#include "platform/file_system.h"

namespace vorlix {

// The three paths of a registration, trimmed of surrounding white space once.
struct CommandPaths {
    std::string cutFile;
    std::string calFile;
    std::string ntblPath;

    // The paths as typed or given, trimmed.
    static CommandPaths trimmed(std::string_view cutFile, std::string_view calFile,
                                std::string_view ntblPath);
};

// How a press of the register button, or one of its stages, ended.
struct CommandOutcome {
    Stage stage = Stage::Completed;  // the stage that ended it; Completed after all three
    std::int32_t result = 0;         // that stage's result code; 0 when Completed
    // The message to show and the control to focus first: an error, the
    // completion text 2102, or message 0 when nothing is shown (success of a
    // single stage, a declined replacement).
    Report report;
    std::string file;  // the input file at fault, with `line`; empty when no line applies
    std::size_t line = 0;
    std::string destination;  // the condition file written, once the registration succeeded
    // The condition file aimed at, once the registration knew it: also when it
    // was not replaced or not written.
    std::string target;
    // The file or folder the report is about, as built from the paths given:
    // the path that failed its check, the input file that was read, or the
    // condition file aimed at (also when its replacement was declined or
    // failed). Empty when no path applies (an empty field).
    std::string subject;
    // The errno behind the failure, where the system gave one; 0 otherwise.
    int systemError = 0;
    // Why, where the errno does not tell it (a link owned by another user); nothing otherwise.
    const char* reason = nullptr;
    // The folder really written to, when a link inside NTBL led elsewhere; empty otherwise.
    std::string realFolder;

    bool succeeded() const noexcept { return result == 0; }
};

// Asked with the condition file's name before an existing file is replaced;
// true replaces it.
using AskOverwrite = std::function<bool(const std::string& fileName)>;

// The registration the register button runs, in both programs: the checks of
// the three paths, the calculation file into the table, and the condition file.
class RegistrationCommand {
public:
    explicit RegistrationCommand(FileSystem& files) noexcept : files_(files) {}

    // Stage 1: Accepted, or Rejected with the report of the first check that failed.
    CommandOutcome validateInputs(const CommandPaths& paths) const;
    // Stage 1 in its two parts, which validateInputs runs in this order: the
    // cutting-condition file's path, then the paths a batch shares (the
    // calculation file and the machining-technology folder).
    CommandOutcome validateCutFile(const CommandPaths& paths) const;
    CommandOutcome validateSharedInputs(const CommandPaths& paths) const;
    // Stage 2: resets `table` and fills it from the calculation file.
    CommandOutcome readCalculationFile(const CommandPaths& paths, CalcTable& table) const;
    // Stage 3: writes the condition file; `table` is all zero afterwards,
    // whatever the result.
    CommandOutcome registerConditionFile(const CommandPaths& paths, CalcTable& table,
                                         const AskOverwrite& ask) const;

    // The three stages in order, ending at the first that does not return 0;
    // after all three the outcome is Completed with the completion report.
    CommandOutcome run(const CommandPaths& paths, CalcTable& table, const AskOverwrite& ask) const;

    // A batch over several cutting-condition files. First, once: the shared
    // paths checked and the calculation file read into `table` (ends at
    // Validation or Calculation as run() does; paths.cutFile is not used).
    CommandOutcome prepareBatch(const CommandPaths& paths, CalcTable& table) const;
    // Then for each file, paths.cutFile: its path checked and the file
    // registered with a copy of `table`, which keeps what prepareBatch read.
    // Ends as run() does, Completed on success.
    CommandOutcome runPrepared(const CommandPaths& paths, const CalcTable& table,
                               const AskOverwrite& ask) const;

private:
    FileSystem& files_;
};

}  // namespace vorlix
