// SPDX-License-Identifier: MIT
#include "register_command.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "calc/calc_table.h"
#include "catalogue/command_line_texts.h"
#include "catalogue/language_choice.h"
#include "catalogue/note_texts.h"
#include "command/registration_command.h"
#include "command/restore_command.h"
#include "history/user_history.h"
#include "platform/dry_run_file_system.h"
#include "platform/posix_file_system.h"
#include "shell_quote.h"
#include "util/ascii.h"
#include "version.h"

namespace vorlix::cli {
namespace {

constexpr std::string_view kProgram = "vorlix-register";

constexpr ExitStatusMeaning kExitStatuses[] = {
    {exit_code::Registered, "every file was registered, the history listed or the version restored"},
    {exit_code::Declined, "not replaced: an existing condition file was kept"},
    {exit_code::Usage, "usage error: nothing was registered"},
    {exit_code::InvalidInput, "invalid input: a check of a path failed, or no such version is kept"},
    {exit_code::CalculationRejected, "the calculation file was rejected"},
    {exit_code::RegistrationFailed, "registration or restore failed"},
    {exit_code::OutputFailed, "standard output could not be written, and no file failed"},
};

constexpr std::string_view kUsage =
    "Usage: vorlix-register [OPTION]... CUTFILE... CALFILE NTBLDIR\n"
    "  or:  vorlix-register --history [DEST]...\n"
    "  or:  vorlix-register [OPTION]... --restore DEST [--version N]\n"
    "Register each cutting-condition file CUTFILE, scaled by the calculation file\n"
    "CALFILE, in the machining-technology folder NTBLDIR (which must hold COND):\n"
    "each condition file is written to NTBLDIR/COND/STANDARD/<tool type>/ and its\n"
    "path printed on standard output. A condition file that is replaced is kept\n"
    "first as a version in the history ($XDG_STATE_HOME/vorlix/history, else\n"
    "~/.local/state/vorlix/history).\n"
    "\n"
    "  -L:JPN, -L:ENG  language of the messages (default: TARNEX_LANG, else English)\n"
    "  -y, --yes       replace existing condition files without asking\n"
    "  -n, --no        never replace an existing condition file\n"
    "      --check     check everything and write nothing: print where each file\n"
    "                  would go, how many sections and records it would hold, and\n"
    "                  whether it would replace a file; never asks, and replaces\n"
    "                  as --yes does unless --no is given\n"
    "  -q, --quiet     print nothing when everything went well: no paths, no\n"
    "                  completion and no replaced-file messages; failures, files\n"
    "                  kept, questions, reading notes and the report of --check\n"
    "                  remain\n"
    "      --strict    a line of an input that was not used or may have been\n"
    "                  misread fails the file's stage: nothing is written\n"
    "  -v, --verbose   with --check, also print the calculation table as read\n"
    "      --history   list the versions kept of each condition file DEST (of all,\n"
    "                  without DEST), newest first: number, time, size, and the\n"
    "                  files that replaced it\n"
    "      --restore   put version N (default 1, the newest) of DEST back, asked\n"
    "                  and replaced as a registration is; the file it replaces is\n"
    "                  kept as a version too. A DEST changed since that version's\n"
    "                  registration is restored only after a second question\n"
    "  -h, --help      show this help and exit\n"
    "      --version   show the version and exit (with --restore: --version N)\n"
    "\n"
    "Without --yes or --no each replacement is asked on the terminal, and\n"
    "answered no when standard input is not a terminal. The calculation file and\n"
    "the folder are checked and read once; then every CUTFILE is tried in turn.\n"
    "Each message is one line on standard error,\n"
    "'vorlix-register: [FILE[:LINE]: ][ID] TEXT[: REASON]'; a name that holds\n"
    "control characters is printed quoted as $'...'. Standard input ('-') can be\n"
    "neither CUTFILE nor CALFILE. Each line of an input that was not used or may\n"
    "have been misread is noted, even with -q, before the message of its file:\n"
    "'vorlix-register: FILE:LINE: warning: TEXT'.\n"
    "\n"
    "At most 10 versions of each condition file and 1 GiB in all are kept (the\n"
    "oldest go first): VORLIX_HISTORY_VERSIONS and VORLIX_HISTORY_BYTES, or the\n"
    "lines 'versions = N' and 'bytes = SIZE' of ~/.config/vorlix/history.conf, set\n"
    "other limits; 0 turns the history off.\n"
    "\n"
    "Exit status (with several files, the highest of their statuses: 5 outranks 1;\n"
    "6 only when no file failed):\n";

std::string usageText() {
    std::string text(kUsage);
    for (const ExitStatusMeaning& row : kExitStatuses)
        text += "  " + std::to_string(row.status) + "  " + std::string(row.meaning) + "\n";
    return text;
}

enum class OverwriteAnswer { Yes, No, Ask };

enum class Mode { Register, History, Restore };

struct Options {
    std::optional<OverwriteAnswer> answer;
    Mode mode = Mode::Register;
    int version = 1;  // of --restore
    bool versionGiven = false;
    bool check = false;
    bool quiet = false;
    bool strict = false;
    bool verbose = false;
    std::vector<std::string> paths;
    std::vector<std::string_view> languageArgs;
};

int usageError(std::ostream& err, std::string_view reason) {
    err << kProgram << ": " << reason << '\n' << "Try 'vorlix-register --help' for more information.\n";
    return exit_code::Usage;
}

// The options, or the status to end with (a usage error, or 0 after --help
// or --version, which `printed` then holds).
std::optional<int> parseArguments(std::span<const std::string_view> args, Options& options,
                                  std::string& printed, std::ostream& err) {
    bool optionsEnded = false;
    // With --restore, --version takes the number of the version.
    bool restoring = false;
    for (std::string_view arg : args) {
        if (arg == "--") break;
        restoring = restoring || arg == "--restore";
    }
    bool versionNext = false;
    for (std::string_view arg : args) {
        if (versionNext) {
            versionNext = false;
            int n = 0;
            const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
            if (ec != std::errc{} || end != arg.data() + arg.size() || n < 1)
                return usageError(err, "--version takes a positive number, not '" + shellQuoted(arg) + "'");
            options.version = n;
            options.versionGiven = true;
            continue;
        }
        if (!optionsEnded) options.languageArgs.push_back(arg);
        if (optionsEnded || arg.empty() || arg.front() != '-' || arg == "-") {
            options.paths.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
            options.languageArgs.pop_back();
        } else if (arg.size() >= 3 && equalsIgnoreAsciiCase(arg.substr(0, 3), "-L:")) {
            // Language options are read as the desktop program reads them, afterwards.
        } else if (arg == "-y" || arg == "--yes" || arg == "-n" || arg == "--no") {
            const OverwriteAnswer a =
                arg == "-y" || arg == "--yes" ? OverwriteAnswer::Yes : OverwriteAnswer::No;
            if (options.answer && *options.answer != a)
                return usageError(err, "--yes and --no exclude each other");
            options.answer = a;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "-v" || arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "-h" || arg == "--help") {
            printed = usageText();
            return exit_code::Registered;
        } else if (arg == "--history" || arg == "--restore") {
            const Mode mode = arg == "--history" ? Mode::History : Mode::Restore;
            if (options.mode != Mode::Register && options.mode != mode)
                return usageError(err, "--history and --restore exclude each other");
            options.mode = mode;
        } else if (restoring && (arg == "--version" || arg.starts_with("--version="))) {
            options.languageArgs.pop_back();
            if (arg == "--version") {
                versionNext = true;
            } else {
                int n = 0;
                const std::string_view number = arg.substr(10);
                const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
                if (ec != std::errc{} || end != number.data() + number.size() || n < 1)
                    return usageError(err,
                                      "--version takes a positive number, not '" + shellQuoted(number) + "'");
                options.version = n;
                options.versionGiven = true;
            }
        } else if (arg == "--version") {
            printed = std::string(kProgram) + " (Vorlix) " + std::string(kVersion) + "\n";
            return exit_code::Registered;
        } else {
            return usageError(err, "unknown option '" + shellQuoted(arg) + "'");
        }
    }
    if (versionNext) return usageError(err, "--version takes the number of a version");
    switch (options.mode) {
    case Mode::Register:
        if (options.paths.size() < 3) return usageError(err, "expected CUTFILE... CALFILE NTBLDIR");
        break;
    case Mode::History:
        if (options.check || options.answer)
            return usageError(err, "--history takes no --check, --yes or --no");
        break;
    case Mode::Restore:
        if (options.check) return usageError(err, "--restore takes no --check");
        if (options.paths.size() != 1) return usageError(err, "--restore takes one condition file DEST");
        break;
    }
    return std::nullopt;
}

bool readAnswer(std::istream& in, std::ostream& err) {
    std::string reply;
    if (!std::getline(in, reply)) {
        err << '\n';  // the end of input typed in place of an answer: what follows gets a line of its own
        return false;
    }
    const std::string_view r = trimView(reply);
    return equalsIgnoreAsciiCase(r, "y") || equalsIgnoreAsciiCase(r, "yes") || r == "はい";
}

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

std::string counted(std::size_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// The overwrite question of one file, as the registration asked it.
struct Question {
    bool asked = false;
    bool answer = false;
};

// One run of the program: its options, streams and the status so far.
class Session {
public:
    Session(const Options& options, Language language, const Environment& env, std::istream& in,
            std::ostream& out, std::ostream& err)
        : options_(options),
          language_(language),
          policy_(options.answer.value_or(env.stdinIsTerminal ? OverwriteAnswer::Ask : OverwriteAnswer::No)),
          in_(in),
          out_(out),
          err_(err) {}

    int run();

    // A line of standard output, flushed at once so that a reader that went
    // away is noticed at the file it concerns; reported once.
    void print(std::string_view text);
    // The highest status of the files; a failed write of standard output
    // comes next, above a kept file, below a file that failed.
    int status() const noexcept {
        return outputFailed_ && status_ <= exit_code::Declined ? exit_code::OutputFailed : status_;
    }

private:
    int registerFiles();
    int listHistory();
    int restore();
    // The user's history, its ignored settings shown once.
    UserHistory openHistory(bool openWhenOff);
    bool askChanged(const std::string& fileName);
    // Says once that the file a replacement put aside was not kept.
    void sayNotKept(const KeptVersion& kept);
    bool ask(const std::string& fileName);
    void present(const CommandOutcome& outcome, const DryRunFileSystem* dryRun);
    // Each note as one line, `program: FILE[:LINE]: warning: text`.
    void printNotes(const NoteCollector& notes, const std::string& path);
    // The calculation table as the reader stored it, for --check --verbose.
    void printTable(const CalcTable& table, const CalcRowSources& rows, const std::string& path);
    // A message as one line: `program: [where: ][id] text[: reason]`, the
    // line break of the message turned into a blank.
    void diagnostic(MessageId id, std::string_view text, const std::string& where, int systemError = 0,
                    std::string_view reason = {});
    void diagnosticWithoutEnd(MessageId id, std::string_view text, const std::string& where);
    // A line of the command line's own words on `where`.
    void remark(const std::string& where, CommandLineText text) {
        err_ << kProgram << ": " << where << ": " << commandLineText(language_, text) << '\n';
    }
    // Why a condition file was refused, in the language of the run; empty for none.
    std::string_view refusalReason(TargetRefusal refusal) const;
    void fail(int status) { status_ = std::max(status_, status); }

    const Options& options_;
    Language language_;
    OverwriteAnswer policy_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    Question question_;
    bool outputFailed_ = false;
    int status_ = exit_code::Registered;
};

void Session::print(std::string_view text) {
    if (outputFailed_) return;
    errno = 0;
    out_ << text << std::flush;
    if (out_) return;
    const int error = errno;
    outputFailed_ = true;
    err_ << kProgram << ": cannot write to standard output";
    if (error != 0) err_ << ": " << std::strerror(error);
    err_ << '\n';
}

void Session::diagnosticWithoutEnd(MessageId id, std::string_view text, const std::string& where) {
    err_ << kProgram << ": ";
    if (!where.empty()) err_ << where << ": ";
    std::string oneLine(text);
    for (char& c : oneLine)
        if (c == '\n') c = ' ';
    err_ << '[' << id << "] " << oneLine;
}

void Session::diagnostic(MessageId id, std::string_view text, const std::string& where, int systemError,
                         std::string_view reason) {
    diagnosticWithoutEnd(id, text, where);
    if (!reason.empty())
        err_ << ": " << reason;
    else if (systemError != 0)
        err_ << ": " << std::strerror(systemError);
    err_ << '\n';
}

void Session::printNotes(const NoteCollector& notes, const std::string& path) {
    const std::string quoted = shellQuoted(path);
    for (const ReadingNote& note : notes.notes()) {
        err_ << kProgram << ": " << quoted;
        if (note.line != 0) err_ << ':' << note.line;
        err_ << ": warning: " << noteText(language_, note) << '\n';
    }
}

std::string_view Session::refusalReason(TargetRefusal refusal) const {
    return vorlix::refusalReason(language_, refusal);
}

namespace {

// A factor as the reader stored it: the shortest text that reads back the same.
std::string factorText(double value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc{} ? std::string(text, end) : std::string("?");
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

void Session::printTable(const CalcTable& table, const CalcRowSources& rows, const std::string& path) {
    constexpr std::size_t kWidth = 9;
    std::string text = shellQuoted(path) + ": calculation table as read (-: no value)\n";
    text += padded("row", 5) + padded("line", 6) + padded("label", 14);
    for (int c = 1; c <= kCalcColumns; ++c) {
        // Appended, not concatenated: GCC 12 at -O3 warns of a false overlap in "c" + to_string().
        std::string head("c");
        head.append(std::to_string(c)).append("/pc").append(std::to_string(table.column(c).processClass));
        text += padded(std::move(head), kWidth);
    }
    text += '\n';
    for (int r = 1; r <= kCalcRows; ++r) {
        const CalcRowSource& row = rows[static_cast<std::size_t>(r - 1)];
        text += padded(std::to_string(r), 5) + padded(row.line == 0 ? "-" : std::to_string(row.line), 6) +
                padded(shellQuoted(row.label), 14);
        for (int c = 1; c <= kCalcColumns; ++c)
            text += padded(
                row.present[static_cast<std::size_t>(c - 1)] ? factorText(table.column(c).row(r)) : "-",
                kWidth);
        text += '\n';
    }
    text += padded("complete", 25);
    for (int c = 1; c <= kCalcColumns; ++c) {
        const CalcColumn& column = table.column(c);
        std::string groups;
        if (column.ncRowsComplete != 0) groups = "1-8";
        if (column.calRowsComplete != 0) groups += groups.empty() ? "8-12" : "+8-12";
        text += padded(groups.empty() ? "-" : groups, kWidth);
    }
    text += '\n';
    // The padding of the last column is no part of a line.
    std::string lines;
    for (std::size_t begin = 0, end; begin < text.size(); begin = end + 1) {
        end = text.find('\n', begin);
        const std::size_t last = text.find_last_not_of(' ', end - 1);
        lines.append(text, begin, (last == std::string::npos || last < begin ? begin : last + 1) - begin);
        lines += '\n';
    }
    print(lines);
}

bool Session::ask(const std::string& fileName) {
    question_.asked = true;
    if (options_.check) {
        // A dry run never asks: it answers as the run it stands for would.
        question_.answer = options_.answer != OverwriteAnswer::No;
    } else if (policy_ == OverwriteAnswer::Ask) {
        // The name leads the line too: the English set's text of 2201 is "".
        diagnosticWithoutEnd(msg::OverwriteQuestion,
                             formatOverwriteQuestion(language_, shellQuoted(fileName)),
                             shellQuoted(fileName));
        err_ << " [y/N] " << std::flush;
        question_.answer = readAnswer(in_, err_);
    } else {
        question_.answer = policy_ == OverwriteAnswer::Yes;
    }
    return question_.answer;
}

void Session::present(const CommandOutcome& outcome, const DryRunFileSystem* dryRun) {
    const Question q = std::exchange(question_, Question{});
    // A kept file is the only word on that file and not a success, so even -q keeps it.
    if (q.asked && !q.answer)
        remark(shellQuoted(outcome.conditionFile), CommandLineText::Kept);
    else if (q.asked && outcome.succeeded() && !options_.quiet && !options_.check)
        remark(shellQuoted(outcome.conditionFile), CommandLineText::Replaced);

    if (outcome.stage() != Stage::Completed) {
        if (const MessageId message = outcome.message(); message != 0) {
            const FileLine& at = outcome.atFault;
            std::string where = shellQuoted(at.path);
            // Appended, not concatenated: GCC 12 at -O3 warns of a false overlap in ":" + to_string().
            if (at.line != 0) where.append(":").append(std::to_string(at.line));
            std::string reason(refusalReason(outcome.refusal));
            if (outcome.strictFailure)
                reason = strictReason(language_, notesAtFault(outcome)->total());
            else if (const ReadingNote* note = reasonNote(outcome))
                reason = noteText(language_, *note);
            diagnostic(message, lookupText(language_, message), where, outcome.systemError, reason);
        }
        fail(rowOf(outcome.result).exitStatus);
        return;
    }
    const std::string destination = shellQuoted(absolutePath(outcome.conditionFile));
    // A link inside NTBL that an administrator placed leads the file elsewhere: say where.
    if (!outcome.realFolder.empty() && !options_.quiet)
        err_ << kProgram << ": " << destination << ": "
             << commandLineText(language_, CommandLineText::FolderIsALink) << shellQuoted(outcome.realFolder)
             << '\n';
    if (dryRun != nullptr) {
        const DryRunWrite& w = dryRun->writes().back();
        print(destination + ": " + (w.replaces ? "would replace" : "would create") + " (" +
              counted(w.sections, "section") + ", " + counted(w.records, "record") + ")\n");
        return;
    }
    sayNotKept(outcome.kept);
    if (options_.quiet) return;
    diagnostic(outcome.message(), lookupText(language_, outcome.message()), {});
    print(destination + "\n");
}

void Session::sayNotKept(const KeptVersion& kept) {
    // A failure of its own, though the file was written: even -q says it.
    if (kept.notKept())
        diagnostic(msg::VersionNotKept, lookupText(language_, msg::VersionNotKept),
                   shellQuoted(kept.destination), kept.result == KeepResult::Failed ? kept.error : 0);
}

UserHistory Session::openHistory(bool openWhenOff) {
    UserHistory history = openUserHistory(openWhenOff);
    for (const std::string& ignored : history.ignored)
        err_ << kProgram << ": " << commandLineText(language_, CommandLineText::IgnoredSetting)
             << shellQuoted(ignored) << '\n';
    return history;
}

int Session::run() {
    switch (options_.mode) {
    case Mode::Register: return registerFiles();
    case Mode::History: return listHistory();
    case Mode::Restore: return restore();
    }
    return status();
}

namespace {

// DEST as the history names it: absolute, its folder's links resolved.
std::string historyName(const std::string& dest) {
    const std::size_t slash = dest.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : dest.substr(0, slash);
    return absoluteDestination(folder, fileNameOf(dest));
}

std::string localTime(std::int64_t timeNs) {
    const std::time_t seconds = static_cast<std::time_t>(timeNs / 1000000000);
    std::tm parts{};
    char text[32] = {};
    if (::localtime_r(&seconds, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0)
        return std::to_string(seconds);
    return text;
}

}  // namespace

int Session::listHistory() {
    UserHistory history = openHistory(true);
    if (!history.store) {
        diagnostic(msg::HistoryUnavailable, lookupText(language_, msg::HistoryUnavailable), {},
                   history.error);
        fail(exit_code::RegistrationFailed);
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
        if (!asked.empty() && listing.versions.empty())
            diagnostic(msg::NoSuchVersion, lookupText(language_, msg::NoSuchVersion), shellQuoted(asked[i]));
        for (const std::string& name : listing.unreadable)
            remark(shellQuoted(name), CommandLineText::UnreadableRecord);
        for (const HistoryVersion& v : listing.versions) {
            if (v.number == 1) print(shellQuoted(v.record.destination) + "\n");
            const HistoryRecord& r = v.record;
            // A restore has no input files: what replaced the version was another version.
            const std::string by = r.cuttingFile.empty() && r.calculationFile.empty()
                                       ? std::string(commandLineText(language_, CommandLineText::Restored))
                                       : shellQuoted(r.cuttingFile) + " " + shellQuoted(r.calculationFile);
            std::string line("  ");
            line.append(std::to_string(v.number)).append("  ").append(localTime(r.timeNs)).append("  ");
            line.append(std::to_string(r.size)).append(commandLineText(language_, CommandLineText::Bytes));
            print(line.append("  ").append(by).append("\n"));
        }
    }
    return status();
}

bool Session::askChanged(const std::string& fileName) {
    if (policy_ != OverwriteAnswer::Ask) return policy_ == OverwriteAnswer::Yes;
    diagnosticWithoutEnd(msg::ChangedSinceQuestion,
                         formatChangedSinceQuestion(language_, shellQuoted(fileName)), shellQuoted(fileName));
    err_ << " [y/N] " << std::flush;
    return readAnswer(in_, err_);
}

int Session::restore() {
    UserHistory history = openHistory(true);
    PosixFileSystem disk;
    const std::string destination = historyName(options_.paths.front());
    const ConfirmOverwrite ask = [this](const std::string& fileName) { return this->ask(fileName); };
    const ConfirmOverwrite changed = [this](const std::string& fileName) { return askChanged(fileName); };
    const RestoreOutcome restored =
        restoreVersion(disk, history, destination, {options_.version, {}}, ask, changed);
    const Question q = std::exchange(question_, Question{});
    // As after a registration: a kept file always said, a replaced one unless -q.
    if (restored.result == RestoreResult::Declined)
        remark(shellQuoted(destination), CommandLineText::Kept);
    else if (q.asked && restored.result == RestoreResult::Restored && !options_.quiet)
        remark(shellQuoted(destination), CommandLineText::Replaced);
    const MessageId message = messageOf(restored.result);
    switch (restored.result) {
    case RestoreResult::Restored:
        sayNotKept(restored.kept);
        // As a registration under -q: nothing at all when it went well.
        if (options_.quiet) break;
        diagnostic(message, lookupText(language_, message), {});
        print(shellQuoted(destination) + "\n");
        break;
    case RestoreResult::Declined: break;
    case RestoreResult::NoSuchVersion:
        diagnostic(message, lookupText(language_, message),
                   shellQuoted(destination) + ":" + std::to_string(options_.version));
        break;
    case RestoreResult::VersionUnusable:
    case RestoreResult::CondFileCannotOpen:
    case RestoreResult::HistoryUnavailable:
        diagnostic(message, lookupText(language_, message), shellQuoted(destination), restored.systemError);
        break;
    }
    fail(rowOf(restored.result).exitStatus);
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
    const ConfirmOverwrite ask = [this](const std::string& fileName) { return this->ask(fileName); };

    const std::vector<std::string>& paths = options_.paths;
    const std::string& calFile = paths[paths.size() - 2];
    const std::string& ntbl = paths.back();
    CalcTable table{};
    // The notes of the calculation file come before anything registered with it.
    const auto presentAll = [&](const CommandOutcome& outcome, const std::string& cutFile) {
        printNotes(outcome.calculationNotes, calFile);
        const bool read =
            outcome.stage() != Stage::Validation && outcome.result != StageResult{CalcResult::CannotOpen};
        if (options_.verbose && options_.check && read) printTable(table, outcome.calcRows, calFile);
        printNotes(outcome.cuttingNotes, cutFile);
        present(outcome, dryRun.get());
    };
    if (paths.size() == 3) {
        // One file: the register button's chain, with its order of checks.
        // The arguments are paths as given: ' x.csv' is not x.csv.
        presentAll(command.run({paths[0], calFile, ntbl}, table, ask), paths[0]);
        return status();
    }
    const CommandOutcome shared = command.prepareBatch({{}, calFile, ntbl}, table);
    if (!shared.succeeded()) {
        presentAll(shared, {});
        return status();
    }
    printNotes(shared.calculationNotes, calFile);
    if (options_.verbose && options_.check) printTable(table, shared.calcRows, calFile);
    BatchRecord registered;
    for (std::size_t i = 0; i + 2 < paths.size(); ++i) {
        const CommandOutcome outcome =
            command.runPrepared({paths[i], calFile, ntbl}, table, ask, &registered);
        printNotes(outcome.cuttingNotes, paths[i]);
        present(outcome, dryRun.get());
    }
    return status();
}

}  // namespace

std::span<const ExitStatusMeaning> exitStatuses() noexcept { return kExitStatuses; }

int runRegisterCommand(std::span<const std::string_view> args, const Environment& env, std::istream& in,
                       std::ostream& out, std::ostream& err) {
    Options options;
    std::string printed;
    if (const std::optional<int> status = parseArguments(args, options, printed, err)) {
        if (printed.empty()) return *status;
        Session session(options, Language::English, env, in, out, err);
        session.print(printed);
        return session.status();
    }
    const Language language = chooseLanguage(options.languageArgs, env.tarnexLang);
    // cat - reads standard input; here it would be a file without a name, or
    // the input that answers the questions.
    const std::vector<std::string>& paths = options.paths;
    if (options.mode != Mode::Register) return Session(options, language, env, in, out, err).run();
    if (std::find(paths.begin(), paths.end() - 2, "-") != paths.end() - 2)
        return usageError(err, commandLineText(language, CommandLineText::StandardInputCutFile));
    if (paths[paths.size() - 2] == "-")
        return usageError(err, commandLineText(language, CommandLineText::StandardInputCalFile));
    return Session(options, language, env, in, out, err).run();
}

}  // namespace vorlix::cli
