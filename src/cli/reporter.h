// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "calc/calc_table.h"
#include "calc/calculation_reader.h"
#include "catalogue/catalogue.h"
#include "command/report.h"
#include "command/restore_command.h"

namespace vorlix::cli {

// Standard output, a line at a time: each line flushed at once, so that a
// reader that went away is noticed at the file it concerns.
class Output {
public:
    Output(std::ostream& out, std::ostream& err) noexcept : out_(out), err_(err) {}
    // Writes `text`; a failed write is said once on standard error, and
    // nothing more is written after it.
    void write(std::string_view text);
    // A write failed, other than into a pipe whose reader went away.
    bool failed() const noexcept { return failed_ && !readerGone_; }

private:
    std::ostream& out_;
    std::ostream& err_;
    bool failed_ = false;
    // `--history | head`: the reader took what it wanted; nothing is lost
    // that it asked for, so the run ends quietly with the status of its work.
    bool readerGone_ = false;
};

// How an overwrite question was answered.
enum class AnsweredBy { User, Option, NoTerminal, Check };

struct QuestionReport {
    MessageId message = 0;  // 2201, or 2202 for a file changed since its version
    std::string fileName;
    std::string text;
    bool answer = false;
    AnsweredBy by = AnsweredBy::User;
    // What the question is told first: the file by its full path, a
    // restore's version, how many notes of the calculation file came before
    // it, and the line saying the replacement cannot be undone (else empty).
    std::string destination;
    std::optional<RestoreFacts> version;
    std::size_t calculationNotes = 0;
    std::string cannotBeUndone;
};

// The end of a batch: how many files were registered, kept and failed.
struct Summary {
    bool batch = false;    // several cutting-condition files were tried
    bool checked = false;  // --check: would be registered
    std::size_t registered = 0;
    std::size_t kept = 0;
    std::size_t failed = 0;
    int status = 0;
};

// Renders the events of one run. The session decides what happens and in
// which order; a reporter decides only how each event looks.
class Reporter {
public:
    virtual ~Reporter() = default;

    virtual void note(const ReportNote& note) = 0;
    // --check --verbose: the calculation table as the reader stored it.
    virtual void calculationTable(const CalcTable& table, const CalcRowSources& rows,
                                  const std::string& path) = 0;
    // --yes: what the question would have told, before the file is replaced.
    virtual void replacing(const QuestionReport& question) = 0;
    virtual void answered(const QuestionReport& question) = 0;
    // A registration or a restore ended: written, checked, kept or failed.
    virtual void outcome(const Report& report) = 0;
    // A version of the history, newest first within its destination.
    virtual void historyEntry(const VersionReport& version) = 0;
    // A destination asked for that has no version.
    virtual void historyMissing(const Report& report) = 0;
    virtual void unreadableRecord(const std::string& name) = 0;
    virtual void ignoredSetting(const std::string& setting) = 0;
    virtual void summary(const Summary& summary) = 0;
};

}  // namespace vorlix::cli
