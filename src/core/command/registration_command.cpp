// SPDX-License-Identifier: MIT
#include "command/registration_command.h"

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

// The first failing check of a file field: empty, then missing, then a folder.
std::optional<PathCheck> checkFile(const FileSystem& files, const std::string& path, PathCheck notSet,
                                   PathCheck missing, PathCheck isFolder) {
    if (path.empty()) return notSet;
    const PathKind kind = files.probe(path);
    if (kind == PathKind::Missing) return missing;
    if (kind == PathKind::Directory) return isFolder;
    return std::nullopt;
}

std::optional<PathCheck> checkPaths(const FileSystem& files, const CommandPaths& paths) {
    if (auto c = checkFile(files, paths.cutFile, PathCheck::CutFileNotSet, PathCheck::CutFileMissing,
                           PathCheck::CutFileIsFolder))
        return c;
    if (auto c = checkFile(files, paths.calFile, PathCheck::CalFileNotSet, PathCheck::CalFileMissing,
                           PathCheck::CalFileIsFolder))
        return c;
    if (paths.ntblPath.empty()) return PathCheck::NtblNotSet;
    const PathKind kind = files.probe(paths.ntblPath);
    if (kind == PathKind::Missing) return PathCheck::NtblMissing;
    if (kind == PathKind::File) return PathCheck::NtblNotFolder;
    // Any entry named COND will do, a plain file too.
    if (files.probe(paths.ntblPath + "/COND") == PathKind::Missing) return PathCheck::NtblWithoutCond;
    return std::nullopt;
}

}  // namespace

CommandPaths CommandPaths::trimmed(std::string_view cutFile, std::string_view calFile,
                                   std::string_view ntblPath) {
    return {trim(cutFile), trim(calFile), trim(ntblPath)};
}

CommandOutcome RegistrationCommand::validateInputs(const CommandPaths& paths) const {
    if (const std::optional<PathCheck> failed = checkPaths(files_, paths))
        return stageOutcome(Stage::Validation, static_cast<std::int32_t>(ValidationResult::Rejected),
                            reportOf(*failed));
    return stageOutcome(Stage::Validation, static_cast<std::int32_t>(ValidationResult::Accepted));
}

CommandOutcome RegistrationCommand::readCalculationFile(const CommandPaths& paths, CalcTable& table) const {
    resetCalcTable(table);
    CalcReadOutcome read{CalcResult::CannotOpen, 0};
    if (std::unique_ptr<InputFile> source = files_.openForReading(paths.calFile))
        read = readCalculationLines(*source, table);
    if (read.result == CalcResult::Loaded) return stageOutcome(Stage::Calculation, 0);
    CommandOutcome outcome =
        stageOutcome(Stage::Calculation, static_cast<std::int32_t>(read.result), reportOf(read.result));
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
    return outcome;
}

CommandOutcome RegistrationCommand::run(const CommandPaths& paths, CalcTable& table,
                                        const AskOverwrite& ask) const {
    if (CommandOutcome o = validateInputs(paths); !o.succeeded()) return o;
    if (CommandOutcome o = readCalculationFile(paths, table); !o.succeeded()) return o;
    CommandOutcome o = registerConditionFile(paths, table, ask);
    if (!o.succeeded()) return o;
    o.stage = Stage::Completed;
    o.report = completionReport();
    return o;
}

}  // namespace vorlix
