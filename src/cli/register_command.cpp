// SPDX-License-Identifier: MIT
#include "register_command.h"

#include <filesystem>
#include <string>
#include <vector>

#include "calc/calc_table.h"
#include "catalogue/language_choice.h"
#include "command/registration_command.h"
#include "platform/posix_file_system.h"
#include "util/ascii.h"
#include "version.h"

namespace vorlix::cli {
namespace {

constexpr std::string_view kProgram = "vorlix-register";

constexpr std::string_view kUsage =
    "Usage: vorlix-register [-L:JPN|-L:ENG] [--yes|--no] CUTFILE CALFILE NTBLDIR\n"
    "Register the cutting-condition file CUTFILE, scaled by the calculation file\n"
    "CALFILE, in the machining-technology folder NTBLDIR (which must hold COND):\n"
    "the condition file is written to NTBLDIR/COND/STANDARD/<tool type>/.\n"
    "\n"
    "  -L:JPN, -L:ENG  language of the messages (default: TARNEX_LANG, else English)\n"
    "  --yes           replace an existing condition file without asking\n"
    "  --no            never replace an existing condition file\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Without --yes or --no the question is asked on the terminal, and answered\n"
    "no when standard input is not a terminal.\n"
    "Exit status: 0 registered, 1 not replaced, 2 usage error, 3 invalid input,\n"
    "4 calculation file rejected, 5 registration failed.\n";

enum class OverwriteAnswer { Yes, No, Ask };

int usageError(std::ostream& err, std::string_view reason) {
    err << kProgram << ": " << reason << '\n' << "Try 'vorlix-register --help' for more information.\n";
    return exit_code::Usage;
}

// A message box as one line: `program: [file:line: ][id] text`, the box's
// line break turned into a blank.
void diagnostic(std::ostream& err, MessageId id, std::string_view text, const std::string& file = {},
                std::size_t line = 0) {
    err << kProgram << ": ";
    if (!file.empty()) {
        err << file << ':';
        if (line != 0) err << line << ':';
        err << ' ';
    }
    std::string oneLine(text);
    for (char& c : oneLine)
        if (c == '\n') c = ' ';
    err << '[' << id << "] " << oneLine << '\n';
}

bool askOnTerminal(std::istream& in, std::ostream& err) {
    err << kProgram << ": overwrite? [y/N] " << std::flush;
    std::string reply;
    if (!std::getline(in, reply)) return false;
    const std::string_view r = trimView(reply);
    return equalsIgnoreAsciiCase(r, "y") || equalsIgnoreAsciiCase(r, "yes") || r == "はい";
}

int exitStatusOf(const CommandOutcome& outcome) {
    switch (outcome.stage) {
    case Stage::Validation: return exit_code::InvalidInput;
    case Stage::Calculation: return exit_code::CalculationRejected;
    case Stage::Registration: return outcome.result > 0 ? exit_code::Declined : exit_code::RegistrationFailed;
    case Stage::Completed: break;
    }
    return exit_code::Registered;
}

}  // namespace

int runRegisterCommand(std::span<const std::string_view> args, const Environment& env, std::istream& in,
                       std::ostream& out, std::ostream& err) {
    std::optional<OverwriteAnswer> answer;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (std::string_view arg : args) {
        if (optionsEnded || arg.empty() || arg.front() != '-' || arg == "-") {
            paths.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg.size() >= 3 && equalsIgnoreAsciiCase(arg.substr(0, 3), "-L:")) {
            // Language options are read as the desktop program reads them, below.
        } else if (arg == "--yes" || arg == "--no") {
            const OverwriteAnswer a = arg == "--yes" ? OverwriteAnswer::Yes : OverwriteAnswer::No;
            if (answer && *answer != a) return usageError(err, "--yes and --no exclude each other");
            answer = a;
        } else if (arg == "--help") {
            out << kUsage;
            return exit_code::Registered;
        } else if (arg == "--version") {
            out << kProgram << " (Vorlix) " << kVersion << '\n';
            return exit_code::Registered;
        } else {
            return usageError(err, "unknown option '" + std::string(arg) + "'");
        }
    }
    if (paths.size() != 3) return usageError(err, "expected CUTFILE CALFILE NTBLDIR");

    std::vector<std::string_view> languageArgs;
    for (std::string_view arg : args) {
        if (arg == "--") break;
        languageArgs.push_back(arg);
    }
    const Language language = chooseLanguage(languageArgs, env.tarnexLang);
    const OverwriteAnswer policy =
        answer.value_or(env.stdinIsTerminal ? OverwriteAnswer::Ask : OverwriteAnswer::No);

    const AskOverwrite ask = [&](const std::string& fileName) {
        diagnostic(err, msg::OverwriteQuestion, formatOverwriteQuestion(language, fileName));
        switch (policy) {
        case OverwriteAnswer::Yes: return true;
        case OverwriteAnswer::No: return false;
        case OverwriteAnswer::Ask: break;
        }
        return askOnTerminal(in, err);
    };

    PosixFileSystem files;
    const RegistrationCommand command(files);
    CalcTable table{};
    const CommandOutcome outcome =
        command.run(CommandPaths::trimmed(paths[0], paths[1], paths[2]), table, ask);
    if (outcome.report.message != 0)
        diagnostic(err, outcome.report.message, lookupText(language, outcome.report.message), outcome.file,
                   outcome.line);
    if (outcome.stage != Stage::Completed) return exitStatusOf(outcome);
    out << std::filesystem::absolute(outcome.destination).string() << '\n';
    return exit_code::Registered;
}

}  // namespace vorlix::cli
