// SPDX-License-Identifier: MIT
#include "register_command.h"

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/language_choice.h"
#include "console_port.h"
#include "dialog/vorlix_dlg.h"
#include "util/ascii.h"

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

int usageError(std::ostream& err, std::string_view reason) {
    err << kProgram << ": " << reason << '\n' << "Try 'vorlix-register --help' for more information.\n";
    return exit_code::Usage;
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
            out << "vorlix-register (Vorlix) 1.0.0\n";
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

    ConsolePort port(std::string(kProgram), in, err, policy);
    CVorlixDlg dlg(port, language);
    port.setControlText(ControlId::CutFile, paths[0]);
    port.setControlText(ControlId::CalFile, paths[1]);
    port.setControlText(ControlId::NtblPath, paths[2]);

    const CommandOutcome outcome = dlg.runRegistrationCommand();
    switch (outcome.stage) {
    case CommandOutcome::Stage::Validation: return exit_code::InvalidInput;
    case CommandOutcome::Stage::Calculation: return exit_code::CalculationRejected;
    case CommandOutcome::Stage::Registration:
        return outcome.result > 0 ? exit_code::Declined : exit_code::RegistrationFailed;
    case CommandOutcome::Stage::Completed: break;
    }
    out << std::filesystem::absolute(dlg.lastCondFilePath()).string() << '\n';
    return exit_code::Registered;
}

}  // namespace vorlix::cli
