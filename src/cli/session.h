// SPDX-License-Identifier: MIT
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "command/report.h"
#include "history/user_history.h"
#include "reporter.h"

namespace vorlix::cli {

struct Environment {
    std::optional<std::string_view> tarnexLang;
    bool stdinIsTerminal = false;
    // The locale's variables, for the language when no -L: option chose one.
    std::optional<std::string_view> lcAll = std::nullopt;
    std::optional<std::string_view> lcMessages = std::nullopt;
    std::optional<std::string_view> lang = std::nullopt;
};

// One run of the program: what it does and in which order, its questions
// and its status; every line it prints goes through `reporter`.
class Session {
public:
    Session(const Options& options, Language language, const Environment& env, std::istream& in,
            std::ostream& err, Output& out, Reporter& reporter);

    int run();

    // The highest status of the files; a failed write of standard output
    // comes next, above a kept file, below a file that failed.
    int status() const noexcept {
        return out_.failed() && status_ <= exit_code::Declined ? exit_code::OutputFailed : status_;
    }
    // Several cutting-condition files, whose lines name each.
    static bool isBatch(const Options& options) noexcept {
        return options.mode == Mode::Register && options.paths.size() > 3;
    }

private:
    int registerFiles();
    int listHistory();
    int restore();
    // The user's history, its ignored settings shown once.
    UserHistory openHistory(bool openWhenOff);
    // The overwrite question (2201), or the question of a file changed since
    // its version (2202): asked on the terminal, or answered by the options.
    // With `tell`, what it is told comes first: the calculation file's notes
    // and the lines of toldLines(), when asked or before --yes replaces.
    bool ask(QuestionReport question, bool tell);
    void tellNotes(QuestionReport& question);
    QuestionReport overwriteQuestion(const OverwriteFacts& facts, const std::string& calFile);
    void presentOutcome(const Report& report);
    void printNotes(const Report& report, bool calculation);
    void fail(int status) { status_ = std::max(status_, status); }

    const Options& options_;
    Language language_;
    Words words_;
    OverwriteAnswer policy_;
    std::istream& in_;
    std::ostream& err_;
    Output& out_;
    Reporter& reporter_;
    bool asked_ = false;  // the question of the file at hand was put
    // The calculation file's notes, told before the question of the file at
    // hand; once told, not printed with its outcome.
    std::vector<ReportNote> calculationNotes_;
    bool calculationNotesShown_ = false;
    Summary summary_;
    int status_ = exit_code::Registered;
};

}  // namespace vorlix::cli
