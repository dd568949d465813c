// SPDX-License-Identifier: MIT
#include "registration/registration.h"

#include <memory>

#include "registration/condition_writer.h"
#include "registration/cutting_condition.h"
#include "registration/tool_types.h"
#include "util/ascii.h"

namespace vorlix {
namespace {

// Output is handed to the file in pieces of about this size.
constexpr std::size_t kFlushThreshold = 1 << 18;

class Run {
public:
    Run(FileSystem& files, const std::string& ntblPath, const std::string& cutFilePath,
        const CalcTable& table, const ConfirmOverwrite& confirm)
        : files_(files), ntblPath_(ntblPath), cutFilePath_(cutFilePath), table_(table), confirm_(confirm) {}

    RegistrationOutcome execute();

private:
    RegistrationResult openConditionFile();
    bool writeBlock();
    RegistrationOutcome fail(RegistrationResult result, std::size_t line = 0, int systemError = 0) {
        return {result, line, {}, target_, systemError};
    }
    // A condition file that could not be written or replaced, with the reason.
    RegistrationOutcome writeFailed() {
        return fail(RegistrationResult::CondFileCannotOpen, 0, output_->error());
    }

    FileSystem& files_;
    const std::string& ntblPath_;
    const std::string& cutFilePath_;
    const CalcTable& table_;
    const ConfirmOverwrite& confirm_;

    std::unique_ptr<InputFile> source_;
    std::unique_ptr<OutputFile> output_;
    std::string pending_;
    std::string conditionFilePath_;
    std::string target_;
    int openError_ = 0;
    std::string rawToolType_;
    std::size_t toolTypeLine_ = 0;
    ConditionBlock block_;
};

RegistrationOutcome Run::execute() {
    source_ = files_.openForReading(cutFilePath_);
    if (!source_) return fail(RegistrationResult::CutFileCannotOpen, 0, files_.lastError());

    std::string line;
    while (source_->nextLine(line)) {
        const std::string_view text = trimView(line);
        switch (classifyLine(text)) {
        case LineKind::Skip: continue;
        case LineKind::ToolType: {
            std::string value = toolTypeValue(text);
            if (value.empty()) return fail(RegistrationResult::ToolTypeInvalid, source_->lineNumber());
            rawToolType_ = std::move(value);
            toolTypeLine_ = source_->lineNumber();
            break;
        }
        case LineKind::WorkMaterial:
            if (output_ && block_.complete() && !writeBlock()) return writeFailed();
            appendWorkMaterialNames(text, block_.workMaterials);
            break;
        case LineKind::CuttingData: {
            CuttingRow row;
            const RowParse parsed = parseCuttingRow(text, row);
            if (parsed == RowParse::UnbalancedQuote)
                return fail(RegistrationResult::CuttingRowsInvalid, source_->lineNumber());
            if (parsed == RowParse::Row) block_.cuttingRows.push_back(row);
            break;
        }
        }
        if (!output_ && !rawToolType_.empty() && block_.complete()) {
            const RegistrationResult opened = openConditionFile();
            if (opened != RegistrationResult::Registered)
                return fail(opened, opened == RegistrationResult::ToolTypeInvalid ? toolTypeLine_ : 0,
                            openError_);
        }
    }
    // A file that cannot be read to its end is one that cannot be opened.
    if (source_->failed()) return fail(RegistrationResult::CutFileCannotOpen);

    if (!output_) {
        if (block_.cuttingRows.empty()) return fail(RegistrationResult::CuttingRowsInvalid);
        if (block_.workMaterials.empty()) return fail(RegistrationResult::WorkMaterialInvalid);
        return fail(RegistrationResult::ToolTypeInvalid);  // names and rows, but no tool type
    }
    if (block_.complete() && !writeBlock()) return writeFailed();
    if (!output_->write(pending_) || !output_->commit()) return writeFailed();
    return {RegistrationResult::Registered, 0, conditionFilePath_, target_, 0};
}

bool Run::writeBlock() {
    bool ok = true;
    writeConditionBlock(
        block_, table_, pending_,
        [&](std::string& buffer) {
            ok = output_->write(buffer) && ok;
            buffer.clear();
        },
        kFlushThreshold);
    block_.clear();
    return ok;
}

RegistrationResult Run::openConditionFile() {
    std::string toolType;
    if (canonicalizeToolType(rawToolType_, toolType) != 0) return RegistrationResult::ToolTypeInvalid;

    std::string folder = ntblPath_ + "/COND/STANDARD";
    if (files_.probe(folder) == PathKind::Missing) files_.createDirectory(folder);
    folder += "/" + toolType;
    if (files_.probe(folder) == PathKind::Missing) files_.createDirectory(folder);

    const std::string fileName = fileNameOf(cutFilePath_);
    const std::string path = folder + "/" + fileName;
    target_ = path;
    if (files_.probe(path) != PathKind::Missing) {
        if (!confirm_(fileName)) return RegistrationResult::Declined;
        // Registering a file onto itself would destroy the very data being read.
        if (files_.identity(path) == source_->identity()) return RegistrationResult::CondFileCannotOpen;
    }
    output_ = files_.openReplacement(path);
    if (!output_) {
        openError_ = files_.lastError();
        return RegistrationResult::CondFileCannotOpen;
    }
    conditionFilePath_ = path;
    return RegistrationResult::Registered;
}

}  // namespace

RegistrationOutcome registerConditions(FileSystem& files, const std::string& ntblPath,
                                       const std::string& cutFilePath, const CalcTable& table,
                                       const ConfirmOverwrite& confirm) {
    return Run(files, ntblPath, cutFilePath, table, confirm).execute();
}

}  // namespace vorlix
