// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/command_line_texts.h"
#include "example_inputs.h"
#include "register_command.h"
#include "temp_dir.h"

// vorlix-register in process, as the command-line suites run it.
namespace vorlix::testing {

using cli::Environment;

// One finished run: the exit status and the full text of both streams, so a test can compare
// output byte for byte.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the command inside the test process on string streams; `input` stands for standard input.
// When `out` is given, standard output goes there instead and the returned `out` stays empty.
inline Outcome runCommand(std::vector<std::string> args, Environment env = {}, const std::string& input = {},
                          std::ostream* out = nullptr) {
    // The views point into `args`, which is held by value and so outlives the call.
    std::vector<std::string_view> views(args.begin(), args.end());
    std::istringstream in(input);
    std::ostringstream collected, err;
    const int status = cli::runRegisterCommand(views, env, in, out ? *out : collected, err);
    return {status, collected.str(), err.str()};
}

// A message as the command line prints it in English: one line.
inline std::string en(MessageId id) {
    // Messages may hold line breaks, which become blanks here so that expected diagnostics stay
    // one line each.
    std::string text(commandLineMessage(Language::English, id));
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

inline std::string enQuestion(const std::string& name) {
    std::string text = formatCommandLineQuestion(Language::English, msg::OverwriteQuestion, name);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Zero means no system error and gives an empty suffix; ENOENT gives ": No such file or
// directory".
inline std::string reason(int error) { return error == 0 ? "" : std::string(": ") + std::strerror(error); }

// Each test gets its own fixture and so a new set of inputs, with COND present but no STANDARD
// folder yet.
class RegisterCommand : public ::testing::Test {
protected:
    RegisterCommand() {
        dir.mkdir("ntbl/COND");
        cutFile = dir.write("in/cond1.csv", kExampleCut);
        calFile = dir.write("in/calc.csv", kExampleCalc);
        ntbl = dir.str("ntbl");
        // Where the example pair is expected to land: the file keeps the cutting file's name,
        // cond1.csv.
        destination = ntbl + "/COND/STANDARD/ball/cond1.csv";
    }

    Outcome run(std::vector<std::string> args, Environment env = {}, const std::string& input = {}) {
        return runCommand(std::move(args), env, input);
    }

    TempDir dir;
    std::string cutFile, calFile, ntbl, destination;
};

inline const std::string kRegistered = "vorlix-register: [2102] 加工条件ファイルを登録しました。\n";

// Among several files, the completion names its file.
inline std::string registeredIn(const std::string& cutFile) {
    return "vorlix-register: " + cutFile + ": [2102] 加工条件ファイルを登録しました。\n";
}

// The last line of a batch.
inline std::string summaryLine(int registered, int kept, int failed) {
    return "vorlix-register: 登録 " + std::to_string(registered) + " 件、置き換えず残した " +
           std::to_string(kept) + " 件、失敗 " + std::to_string(failed) + " 件\n";
}

}  // namespace vorlix::testing
