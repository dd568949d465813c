// SPDX-License-Identifier: MIT
#include "register_command.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/command_line_texts.h"
#include "catalogue/language_choice.h"
#include "json_reporter.h"
#include "text_reporter.h"

namespace vorlix::cli {

int runRegisterCommand(std::span<const std::string_view> args, const Environment& env, std::istream& in,
                       std::ostream& out, std::ostream& err) {
    // The language of --help, from what precedes "--" on the line.
    const auto end = std::find(args.begin(), args.end(), "--");
    // Chosen before parsing, since parseArguments may already have to print in it; without a "--"
    // the whole line is searched.
    const Language helpLanguage =
        commandLineLanguage({args.begin(), end}, env.tarnexLang, env.lcAll, env.lcMessages, env.lang);
    Options options;
    std::string printed;
    Output output(out, err);
    // A status means the run ends here. Empty printed text leaves nothing for standard output;
    // otherwise a failed write replaces the status, except when the reader of the pipe went away.
    if (const std::optional<int> status = parseArguments(args, options, printed, err, helpLanguage)) {
        if (printed.empty()) return *status;
        output.write(printed);
        return output.failed() ? exit_code::OutputFailed : *status;
    }
    const Language language =
        commandLineLanguage(options.languageArgs, env.tarnexLang, env.lcAll, env.lcMessages, env.lang);
    // cat - reads standard input; here it would be a file without a name, or
    // the input that answers the questions.
    const std::vector<std::string>& paths = options.paths;
    if (options.mode == Mode::Register) {
        // The last two paths are the calculation file and the folder, so with a, b, cal, dir only
        // a and b are searched. Register mode must arrive with at least two paths, or end() - 2 is
        // out of range.
        if (std::find(paths.begin(), paths.end() - 2, "-") != paths.end() - 2)
            return usageError(err, commandLineText(language, CommandLineText::StandardInputCutFile));
        if (paths[paths.size() - 2] == "-")
            return usageError(err, commandLineText(language, CommandLineText::StandardInputCalFile));
    }
    std::unique_ptr<Reporter> reporter;
    if (options.json)
        reporter = std::make_unique<JsonReporter>(output);
    else
        reporter =
            std::make_unique<TextReporter>(language, options.quiet, Session::isBatch(options), output, err);
    // Session gets references to these locals and to the same Output the reporter writes to; all
    // outlive it, as run() finishes within this statement.
    return Session(options, language, env, in, err, output, *reporter).run();
}

}  // namespace vorlix::cli
