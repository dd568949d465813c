// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "catalogue/command_line_texts.h"
#include "reporter.h"

namespace vorlix::cli {

// `program: [where: ][id] text`, the line breaks of the text turned into
// blanks: a message as one line, without its end.
std::string messageLine(MessageId id, std::string_view text, const std::string& where);

// The lines before an overwrite question, each ended: the file by its full
// path, a restore's version, whether the replacement cannot be undone. With
// `undoOnly`, only the last.
std::string toldLines(Language language, const QuestionReport& question, bool undoOnly = false);

// The lines people read: paths on standard output, every message and note a
// line on standard error.
class TextReporter final : public Reporter {
public:
    // In a `batch` the completion of each file names the file.
    TextReporter(Language language, bool quiet, bool batch, Output& out, std::ostream& err) noexcept
        : language_(language), quiet_(quiet), batch_(batch), out_(out), err_(err) {}

    void note(const ReportNote& note) override;
    void calculationTable(const CalcTable& table, const CalcRowSources& rows,
                          const std::string& path) override;
    void replacing(const QuestionReport& question) override;
    void answered(const QuestionReport&) override {}
    void outcome(const Report& report) override;
    void historyEntry(const VersionReport& version) override;
    void historyMissing(const Report& report) override;
    void unreadableRecord(const std::string& name) override;
    void ignoredSetting(const std::string& setting) override;
    void summary(const Summary& summary) override;

private:
    void diagnostic(const Report& report, const std::string& where, std::string_view reason);
    void remark(const std::string& where, CommandLineText text);
    void sayNotKept(const KeptVersion& kept);

    Language language_;
    bool quiet_;
    bool batch_;
    Output& out_;
    std::ostream& err_;
};

}  // namespace vorlix::cli
