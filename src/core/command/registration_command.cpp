// SPDX-License-Identifier: MIT
#include "command/registration_command.h"

#include <cerrno>
#include <memory>
#include <optional>

#include "calc/calculation_reader.h"
#include "registration/registration.h"
#include "util/ascii.h"

namespace vorlix {
namespace {

CommandOutcome stageOutcome(Stage stage, std::int32_t result, Report report = {}) {
    CommandOutcome outcome;
    outcome.stage = stage;
    outcome.result = result;
    outcome.report = report;
    return outcome;
}

// A failed check, the path it concerns and the system's reason.
struct Rejection {
    PathCheck check;
    std::string subject;
    int systemError = 0;
};

// The first failing check of a file field: empty, then missing, then a folder.
std::optional<Rejection> checkFile(const FileSystem& files, const std::string& path, PathCheck notSet,
                                   PathCheck missing, PathCheck isFolder) {
    if (path.empty()) return Rejection{notSet, {}, 0};
    int error = 0;
    const PathKind kind = files.probe(path, &error);
    if (kind == PathKind::Missing) return Rejection{missing, path, error};
    if (kind == PathKind::Directory) return Rejection{isFolder, path, EISDIR};
    return std::nullopt;
}

std::optional<Rejection> checkSharedPaths(const FileSystem& files, const CommandPaths& paths) {
    if (auto r = checkFile(files, paths.calFile, PathCheck::CalFileNotSet, PathCheck::CalFileMissing,
                           PathCheck::CalFileIsFolder))
        return r;
    if (paths.ntblPath.empty()) return Rejection{PathCheck::NtblNotSet, {}, 0};
    int error = 0;
    const PathKind kind = files.probe(paths.ntblPath, &error);
    if (kind == PathKind::Missing) return Rejection{PathCheck::NtblMissing, paths.ntblPath, error};
    if (kind == PathKind::File) return Rejection{PathCheck::NtblNotFolder, paths.ntblPath, ENOTDIR};
    // Any entry named COND will do, a plain file too.
    const std::string cond = paths.ntblPath + "/COND";
    if (files.probe(cond, &error) == PathKind::Missing)
        return Rejection{PathCheck::NtblWithoutCond, cond, error};
    return std::nullopt;
}

CommandOutcome validationOutcome(const std::optional<Rejection>& rejected) {
    if (!rejected)
        return stageOutcome(Stage::Validation, static_cast<std::int32_t>(ValidationResult::Accepted));
    CommandOutcome outcome = stageOutcome(
        Stage::Validation, static_cast<std::int32_t>(ValidationResult::Rejected), reportOf(rejected->check));
    outcome.subject = rejected->subject;
    outcome.systemError = rejected->systemError;
    return outcome;
}

CommandOutcome completed(CommandOutcome registered) {
    if (!registered.succeeded()) return registered;
    registered.stage = Stage::Completed;
    registered.report = completionReport();
    return registered;
}

}  // namespace

CommandPaths CommandPaths::trimmed(std::string_view cutFile, std::string_view calFile,
                                   std::string_view ntblPath) {
    return {trim(cutFile), trim(calFile), trim(ntblPath)};
}

CommandOutcome RegistrationCommand::validateCutFile(const CommandPaths& paths) const {
    return validationOutcome(checkFile(files_, paths.cutFile, PathCheck::CutFileNotSet,
                                       PathCheck::CutFileMissing, PathCheck::CutFileIsFolder));
}

CommandOutcome RegistrationCommand::validateSharedInputs(const CommandPaths& paths) const {
    return validationOutcome(checkSharedPaths(files_, paths));
}

CommandOutcome RegistrationCommand::validateInputs(const CommandPaths& paths) const {
    if (CommandOutcome o = validateCutFile(paths); !o.succeeded()) return o;
    return validateSharedInputs(paths);
}

CommandOutcome RegistrationCommand::readCalculationFile(const CommandPaths& paths, CalcTable& table) const {
    resetCalcTable(table);
    CalcReadOutcome read{CalcResult::CannotOpen, 0};
    int openError = 0;
    if (const OpenedInput source = files_.openForReading(paths.calFile); source.file)
        read = readCalculationLines(*source.file, table);
    else
        openError = source.error;
    if (read.result == CalcResult::Loaded) return stageOutcome(Stage::Calculation, 0);
    CommandOutcome outcome =
        stageOutcome(Stage::Calculation, static_cast<std::int32_t>(read.result), reportOf(read.result));
    outcome.subject = paths.calFile;
    outcome.systemError = openError;
    if (read.line != 0) {
        outcome.file = paths.calFile;
        outcome.line = read.line;
    }
    return outcome;
}

CommandOutcome RegistrationCommand::registerConditionFile(const CommandPaths& paths, CalcTable& table,
                                                          const AskOverwrite& ask) const {
    const RegistrationOutcome registered =
        registerConditions(files_, paths.ntblPath, paths.cutFile, table, ask);
    resetCalcTable(table);
    const auto code = static_cast<std::int32_t>(registered.result);
    CommandOutcome outcome =
        stageOutcome(Stage::Registration, code, code < 0 ? reportOf(registered.result) : Report{});
    if (registered.line != 0) {
        outcome.file = paths.cutFile;
        outcome.line = registered.line;
    }
    outcome.destination = registered.conditionFilePath;
    outcome.target = registered.target;
    // A fault of the condition file concerns that file; every other, the input.
    const bool aboutTarget = registered.result == RegistrationResult::Registered ||
                             registered.result == RegistrationResult::Declined ||
                             registered.result == RegistrationResult::CondFileCannotOpen;
    outcome.subject = aboutTarget ? registered.target : paths.cutFile;
    outcome.systemError = registered.systemError;
    outcome.reason = registered.reason;
    outcome.realFolder = registered.realFolder;
    return outcome;
}

CommandOutcome RegistrationCommand::run(const CommandPaths& paths, CalcTable& table,
                                        const AskOverwrite& ask) const {
    if (CommandOutcome o = validateInputs(paths); !o.succeeded()) return o;
    if (CommandOutcome o = readCalculationFile(paths, table); !o.succeeded()) return o;
    return completed(registerConditionFile(paths, table, ask));
}

CommandOutcome RegistrationCommand::prepareBatch(const CommandPaths& paths, CalcTable& table) const {
    if (CommandOutcome o = validateSharedInputs(paths); !o.succeeded()) return o;
    return readCalculationFile(paths, table);
}

CommandOutcome RegistrationCommand::runPrepared(const CommandPaths& paths, const CalcTable& table,
                                                const AskOverwrite& ask) const {
    if (CommandOutcome o = validateCutFile(paths); !o.succeeded()) return o;
    // The registration clears the table it is given: each file gets its own copy.
    CalcTable copy = table;
    return completed(registerConditionFile(paths, copy, ask));
}

}  // namespace vorlix
