// SPDX-License-Identifier: MIT
#include "session.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calc/calc_table.h"
#include "command/registration_command.h"
#include "command/report.h"
#include "command/restore_command.h"
#include "platform/dry_run_file_system.h"
#include "platform/posix_file_system.h"
#include "shell_quote.h"
#include "catalogue/command_line_texts.h"
#include "text_reporter.h"
#include "util/ascii.h"

namespace vorlix::cli {
namespace {

bool readAnswer(std::istream& in, std::ostream& err) {
    std::string reply;
    if (!std::getline(in, reply)) {
        err << '\n';  // the end of input typed in place of an answer: what follows gets a line of its own
        return false;
    }
    const std::string_view r = trimView(reply);
    return equalsIgnoreAsciiCase(r, "y") || equalsIgnoreAsciiCase(r, "yes") || r == "はい";
}

// DEST as the history names it: absolute, its folder's links resolved.
std::string historyName(const std::string& dest) {
    const std::size_t slash = dest.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : dest.substr(0, slash);
    return absoluteDestination(folder, fileNameOf(dest));
}

// DEST by the way a registration walks to it: its NTBL folder's links
// resolved, not those below it. Where a link below NTBL is someone else's,
// the history knows the file by this name, and the restore refuses the link.
std::string walkedName(const std::string& dest) {
    const DestinationSteps way = destinationSteps(absolutePath(dest));
    std::string name = absoluteDestination(way.base, "");
    name.pop_back();
    for (const std::string& step : way.steps) name.append(name.ends_with('/') ? "" : "/").append(step);
    return name + "/" + fileNameOf(dest);
}

}  // namespace

Session::Session(const Options& options, Language language, const Environment& env, std::istream& in,
                 std::ostream& err, Output& out, Reporter& reporter)
    : options_(options),
      language_(language),
      words_(language, Words::Set::CommandLine),
      policy_(options.answer.value_or(env.stdinIsTerminal ? OverwriteAnswer::Ask : OverwriteAnswer::No)),
      in_(in),
      err_(err),
      out_(out),
      reporter_(reporter) {}

bool Session::ask(QuestionReport q, bool tell) {
    asked_ = true;
    q.text = formatCommandLineQuestion(language_, q.message, q.fileName);
    if (options_.check) {
        // A dry run never asks: it answers as the run it stands for would.
        q.answer = options_.answer != OverwriteAnswer::No;
        q.by = AnsweredBy::Check;
    } else if (policy_ == OverwriteAnswer::Ask) {
        if (tell) {
            tellNotes(q);
            err_ << toldLines(language_, q);
        }
        // The name leads the line too: the English set's text of 2201 is "".
        const std::string quoted = shellQuoted(q.fileName);
        err_ << messageLine(q.message, formatCommandLineQuestion(language_, q.message, quoted), quoted)
             << " [y/N] " << std::flush;
        q.answer = readAnswer(in_, err_);
        q.by = AnsweredBy::User;
    } else {
        q.answer = policy_ == OverwriteAnswer::Yes;
        q.by = options_.answer ? AnsweredBy::Option : AnsweredBy::NoTerminal;
        if (tell && q.answer) {
            tellNotes(q);
            reporter_.replacing(q);
        }
    }
    reporter_.answered(q);
    return q.answer;
}

void Session::tellNotes(QuestionReport& q) {
    // Read before the question: a shifted table is seen before the good file is gone.
    if (std::exchange(calculationNotesShown_, true)) return;
    for (const ReportNote& note : calculationNotes_) reporter_.note(note);
    q.calculationNotes = calculationNotes_.size();
}

QuestionReport Session::overwriteQuestion(const OverwriteFacts& facts, const std::string& calFile) {
    QuestionReport q;
    q.message = msg::OverwriteQuestion;
    q.fileName = facts.fileName;
    q.destination = facts.standing.path;
    q.cannotBeUndone = cannotBeUndoneText(language_, facts);
    if (!calculationNotesShown_)
        calculationNotes_ = reportNotes(language_, facts.calculationNotes, calFile, true);
    return q;
}

void Session::printNotes(const Report& report, bool calculation) {
    // The calculation file's notes told before the question are not told again.
    if (calculation && std::exchange(calculationNotesShown_, false)) return;
    for (const ReportNote& note : report.notes)
        if (note.ofCalculationFile == calculation) reporter_.note(note);
}

void Session::presentOutcome(const Report& report) {
    reporter_.outcome(report);
    fail(report.row.exitStatus);
    switch (report.end) {
    case ReportEnd::Done:
    case ReportEnd::Checked: ++summary_.registered; break;
    case ReportEnd::Kept: ++summary_.kept; break;
    case ReportEnd::Failed: ++summary_.failed; break;
    }
}

UserHistory Session::openHistory(bool openWhenOff) {
    UserHistory history = openUserHistory(openWhenOff);
    for (const std::string& ignored : history.ignored) reporter_.ignoredSetting(ignored);
    return history;
}

int Session::run() {
    switch (options_.mode) {
    case Mode::Register: registerFiles(); break;
    case Mode::History: listHistory(); break;
    case Mode::Restore: restore(); break;
    }
    summary_.status = status();
    reporter_.summary(summary_);
    return status();
}

int Session::listHistory() {
    UserHistory history = openHistory(true);
    if (!history.store) {
        RestoreOutcome unavailable;
        unavailable.result = RestoreResult::HistoryUnavailable;
        unavailable.systemError = history.error;
        presentOutcome(reportOf(words_, unavailable, 0, false));
        return status();
    }
    std::vector<HistoryListing> listings;
    std::vector<std::string> asked;
    if (options_.paths.empty()) {
        listings.push_back(history.store->listAll());
    } else {
        for (const std::string& dest : options_.paths) {
            asked.push_back(historyName(dest));
            listings.push_back(history.store->list(asked.back()));
        }
    }
    for (std::size_t i = 0; i < listings.size(); ++i) {
        const HistoryListing& listing = listings[i];
        if (!asked.empty() && listing.versions.empty()) {
            RestoreOutcome none;
            none.result = RestoreResult::NoSuchVersion;
            none.destination = asked[i];
            reporter_.historyMissing(reportOf(words_, none, 0, false));
        }
        for (const std::string& name : listing.unreadable) reporter_.unreadableRecord(name);
        for (const HistoryVersion& v : listing.versions) reporter_.historyEntry(reportOf(v));
    }
    return status();
}

int Session::restore() {
    UserHistory history = openHistory(true);
    PosixFileSystem disk;
    std::string destination = historyName(options_.paths.front());
    if (history.store && history.store->list(destination).versions.empty()) {
        // A link on the way, placed since: the history knows the file by the way to it.
        const std::string walked = walkedName(options_.paths.front());
        if (walked != destination && !history.store->list(walked).versions.empty()) destination = walked;
    }
    const auto question = [](MessageId id, const RestoreFacts& facts) {
        QuestionReport q;
        q.message = id;
        q.fileName = fileNameOf(facts.destination);
        q.destination = facts.destination;
        q.version = facts;
        return q;
    };
    // The restore tells the version it really puts back.
    const ConfirmRestore ask = [this, &question](const RestoreFacts& facts) {
        return this->ask(question(msg::OverwriteQuestion, facts), true);
    };
    const ConfirmRestore changed = [this, &question](const RestoreFacts& facts) {
        if (policy_ != OverwriteAnswer::Ask) {
            // Answered by the options as the first question was, and not shown as asked again.
            return policy_ == OverwriteAnswer::Yes;
        }
        return this->ask(question(msg::ChangedSinceQuestion, facts), false);
    };
    const RestoreOutcome restored =
        restoreVersion(disk, history, destination, {options_.version, {}}, ask, changed);
    const bool overwriteAsked = std::exchange(asked_, false);
    presentOutcome(reportOf(words_, restored, options_.version, overwriteAsked));
    return status();
}

int Session::registerFiles() {
    PosixFileSystem disk;
    std::unique_ptr<DryRunFileSystem> dryRun;
    if (options_.check) dryRun = std::make_unique<DryRunFileSystem>(disk);
    FileSystem& files = dryRun ? static_cast<FileSystem&>(*dryRun) : disk;
    // A dry run replaces nothing, so it keeps nothing.
    std::optional<UserHistory> history;
    if (!options_.check) history.emplace(openHistory(false));
    const RegistrationCommand command(files, options_.strict ? NotePolicy::Strict : NotePolicy::Report,
                                      history ? &*history : nullptr);
    const std::vector<std::string>& paths = options_.paths;
    const std::string& calFile = paths[paths.size() - 2];
    const std::string& ntbl = paths.back();
    const AskOverwrite ask = [this, &calFile](const OverwriteFacts& facts) {
        return this->ask(overwriteQuestion(facts, calFile), true);
    };
    CalcTable table{};
    const auto reportFor = [&](const CommandOutcome& outcome, const std::string& cutFile) {
        return reportOf(words_, outcome, {cutFile, calFile, ntbl}, std::exchange(asked_, false),
                        dryRun.get());
    };
    // The notes of the calculation file come before anything registered with it.
    const auto presentAll = [&](const CommandOutcome& outcome, const std::string& cutFile) {
        const Report report = reportFor(outcome, cutFile);
        printNotes(report, true);
        const bool read =
            outcome.stage() != Stage::Validation && outcome.result != StageResult{CalcResult::CannotOpen};
        if (options_.verbose && options_.check && read)
            reporter_.calculationTable(table, outcome.calcRows, calFile);
        printNotes(report, false);
        presentOutcome(report);
    };
    if (paths.size() == 3) {
        // One file: the register button's chain, with its order of checks.
        // The arguments are paths as given: ' x.csv' is not x.csv.
        presentAll(command.run({paths[0], calFile, ntbl}, table, ask, {}, {}), paths[0]);
        return status();
    }
    const CommandOutcome shared = command.prepareBatch({{}, calFile, ntbl}, table);
    if (!shared.succeeded()) {
        presentAll(shared, {});
        return status();
    }
    printNotes(reportFor(shared, {}), true);
    // Told once, before every file: not again at each question.
    calculationNotesShown_ = true;
    summary_.batch = true;
    summary_.checked = options_.check;
    if (options_.verbose && options_.check) reporter_.calculationTable(table, shared.calcRows, calFile);
    BatchRecord registered;
    for (std::size_t i = 0; i + 2 < paths.size(); ++i) {
        const CommandOutcome outcome =
            command.runPrepared({paths[i], calFile, ntbl}, table, ask, &registered);
        const Report report = reportFor(outcome, paths[i]);
        printNotes(report, false);
        presentOutcome(report);
    }
    return status();
}

}  // namespace vorlix::cli
