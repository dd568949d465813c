// SPDX-License-Identifier: MIT
#include "registration/registration.h"

#include <memory>

#include "platform/file_system.h"
#include "platform/line_source.h"
#include "platform/replacement_file.h"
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
    Run(const std::string& ntblPath, const std::string& cutFilePath, const CalcTable& table,
        const ConfirmOverwrite& confirm)
        : ntblPath_(ntblPath), cutFilePath_(cutFilePath), table_(table), confirm_(confirm) {}

    RegistrationOutcome execute();

private:
    int openConditionFile();
    bool writeBlock();
    RegistrationOutcome fail(int result, std::size_t line = 0) { return {result, line, {}}; }

    const std::string& ntblPath_;
    const std::string& cutFilePath_;
    const CalcTable& table_;
    const ConfirmOverwrite& confirm_;

    std::unique_ptr<FileLineSource> source_;
    std::unique_ptr<ReplacementFile> output_;
    std::string pending_;
    std::string conditionFilePath_;
    std::string rawToolType_;
    std::size_t toolTypeLine_ = 0;
    ConditionBlock block_;
};

RegistrationOutcome Run::execute() {
    source_ = FileLineSource::open(cutFilePath_);
    if (!source_) return fail(registration::CutFileUnreadable);

    std::string line;
    while (source_->nextLine(line)) {
        const std::string_view text = trimView(line);
        switch (classifyLine(text)) {
        case LineKind::Skip: continue;
        case LineKind::ToolType: {
            std::string value = toolTypeValue(text);
            if (value.empty()) return fail(registration::ToolTypeInvalid, source_->lineNumber());
            rawToolType_ = std::move(value);
            toolTypeLine_ = source_->lineNumber();
            break;
        }
        case LineKind::WorkMaterial:
            if (output_ && block_.complete() && !writeBlock()) return fail(registration::CondFileUnwritable);
            appendWorkMaterialNames(text, block_.workMaterials);
            break;
        case LineKind::CuttingData: {
            CuttingRow row;
            const RowParse parsed = parseCuttingRow(text, row);
            if (parsed == RowParse::UnbalancedQuote)
                return fail(registration::NoCuttingRow, source_->lineNumber());
            if (parsed == RowParse::Row) block_.cuttingRows.push_back(row);
            break;
        }
        }
        if (!output_ && !rawToolType_.empty() && block_.complete()) {
            const int opened = openConditionFile();
            if (opened != 0) return fail(opened, opened == registration::ToolTypeInvalid ? toolTypeLine_ : 0);
        }
    }
    // A file that cannot be read to its end is one that cannot be opened.
    if (source_->failed()) return fail(registration::CutFileUnreadable);

    if (!output_) {
        if (block_.cuttingRows.empty()) return fail(registration::NoCuttingRow);
        if (block_.workMaterials.empty()) return fail(registration::NoWorkMaterial);
        return fail(registration::ToolTypeInvalid);  // names and rows, but no tool type
    }
    if (block_.complete() && !writeBlock()) return fail(registration::CondFileUnwritable);
    if (!output_->write(pending_) || !output_->commit()) return fail(registration::CondFileUnwritable);
    return {registration::Registered, 0, conditionFilePath_};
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

int Run::openConditionFile() {
    std::string toolType;
    if (canonicalizeToolType(rawToolType_, toolType) != 0) return registration::ToolTypeInvalid;

    std::string folder = ntblPath_ + "/COND/STANDARD";
    if (probePath(folder) == PathKind::Missing) createDirectory(folder);
    folder += "/" + toolType;
    if (probePath(folder) == PathKind::Missing) createDirectory(folder);

    const std::string fileName = fileNameOf(cutFilePath_);
    const std::string path = folder + "/" + fileName;
    if (probePath(path) != PathKind::Missing) {
        if (!confirm_(fileName)) return registration::Declined;
        // Registering a file onto itself would destroy the very data being read.
        if (identityOf(path) == source_->identity()) return registration::CondFileUnwritable;
    }
    output_ = ReplacementFile::open(path);
    if (!output_) return registration::CondFileUnwritable;
    conditionFilePath_ = path;
    return 0;
}

}  // namespace

RegistrationOutcome registerConditions(const std::string& ntblPath, const std::string& cutFilePath,
                                       const CalcTable& table, const ConfirmOverwrite& confirm) {
    return Run(ntblPath, cutFilePath, table, confirm).execute();
}

}  // namespace vorlix
