// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "example_inputs.h"
#include "failure_cases.h"
#include "register_command.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using cli::Environment;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome runCommand(std::vector<std::string> args, Environment env = {}, const std::string& input = {}) {
    std::vector<std::string_view> views(args.begin(), args.end());
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = cli::runRegisterCommand(views, env, in, out, err);
    return {status, out.str(), err.str()};
}

// Every failure of the shared table: its exit status, and one diagnostic that
// names the message it stands for.
class CommandLineFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CommandLineFailure, ExitsWithTheStatusOfItsStageAndOneDiagnostic) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const GivenPaths p = c.setup(dir);
    const Outcome r = runCommand({"--", p.cutFile, p.calFile, p.ntblPath});
    EXPECT_EQ(r.status, c.exitStatus);
    EXPECT_EQ(r.out, "");
    const std::string atFault = c.cutFileAtFault ? p.cutFile : p.calFile;
    const std::string where = c.line != 0 ? atFault + ":" + std::to_string(c.line) + ": " : "";
    EXPECT_EQ(r.err, "vorlix-register: " + where + "[" + std::to_string(c.message) + "] \"\"\n");
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineFailure, ::testing::ValuesIn(failureCases()),
                         [](const auto& row) { return std::string(row.param.name); });

class RegisterCommand : public ::testing::Test {
protected:
    RegisterCommand() {
        dir.mkdir("ntbl/COND");
        cutFile = dir.write("in/cond1.csv", kExampleCut);
        calFile = dir.write("in/calc.csv", kExampleCalc);
        ntbl = dir.str("ntbl");
        destination = ntbl + "/COND/STANDARD/ball/cond1.csv";
    }

    Outcome run(std::vector<std::string> args, Environment env = {}, const std::string& input = {}) {
        return runCommand(std::move(args), env, input);
    }

    TempDir dir;
    std::string cutFile, calFile, ntbl, destination;
};

TEST_F(RegisterCommand, RegistersAndPrintsOnlyThePath) {
    const Outcome r = run({"-L:JPN", cutFile, calFile, ntbl});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, destination + "\n");
    EXPECT_EQ(r.err, "vorlix-register: [2102] 加工条件ファイルを登録しました。\n");
    EXPECT_TRUE(fs::is_regular_file(destination));
}

TEST_F(RegisterCommand, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a", "b"},
        {"a", "b", "c", "d"},
        {"--yes", "--no", "a", "b", "c"},
        {"--force", "a", "b", "c"},
        {"-x", "a", "b", "c"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size());
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("vorlix-register: ", 0), 0u);
    }
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: vorlix-register"), std::string::npos);
    EXPECT_EQ(run({"--version"}).out, "vorlix-register (Vorlix) 1.0.0\n");
}

TEST_F(RegisterCommand, DiagnosticsCarryTheTextOfTheChosenSetOnOneLine) {
    const std::string bad = dir.write("in/bad.csv", "# nothing\n");
    const std::string quote = dir.write("in/quote.csv", "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,\"3\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"missing cutting file",
         {"-L:JPN", dir.str("none.csv"), calFile, ntbl},
         3,
         "vorlix-register: [2004] 指定された切削条件ファイルは存在しません。 "
         "存在するファイルを指示してください。\n"},
        {"english set", {dir.str("none.csv"), calFile, ntbl}, 3, "vorlix-register: [2004] \"\"\n"},
        {"calculation rejected",
         {"-L:JPN", cutFile, bad, ntbl},
         4,
         "vorlix-register: [2019] 計算ファイル読込処理でエラーが発生しました。 "
         "計算ファイルが不正です。確認してください。\n"},
        {"unbalanced quote names file and line",
         {quote, calFile, ntbl},
         5,
         "vorlix-register: " + quote + ":3: [2018] \"\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(RegisterCommand, OverwriteQuestionByOptionTerminalOrDefault) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    const std::string question =
        "vorlix-register: [2201] 登録先のフォルダには既に\"cond1.csv\"ファイルが存在します。 "
        "現在のファイルに上書きしますか？\n";

    Outcome r = run({"-L:JPN", cutFile, calFile, ntbl});  // not a terminal: no
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, question);
    EXPECT_EQ(readFile(destination), "old");

    r = run({"--no", "-L:JPN", cutFile, calFile, ntbl}, {std::nullopt, true}, "y\n");
    EXPECT_EQ(r.status, 1);

    r = run({"-L:JPN", cutFile, calFile, ntbl}, {std::nullopt, true}, "n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[y/N]"), std::string::npos);
    EXPECT_EQ(readFile(destination), "old");

    r = run({"-L:JPN", cutFile, calFile, ntbl}, {std::nullopt, true}, "yes\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(readFile(destination), "old");

    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    r = run({cutFile, "--yes", calFile, ntbl}, {"JPN", false});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.substr(0, question.size()), question);  // TARNEX_LANG chose Japanese
    EXPECT_NE(readFile(destination), "old");
}

TEST_F(RegisterCommand, PathsAfterDoubleDashMayStartWithADash) {
    const fs::path saved = fs::current_path();
    fs::current_path(dir.str("in"));
    fs::rename("cond1.csv", "-cond1.csv");
    const Outcome r = run({"--", "-cond1.csv", "calc.csv", ntbl});
    fs::current_path(saved);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ntbl + "/COND/STANDARD/ball/-cond1.csv\n");
}

// The installed program on real files: exit status, streams, and the file.
TEST_F(RegisterCommand, RealProgramEndToEnd) {
    const std::string out = dir.str("out.txt");
    const std::string err = dir.str("err.txt");
    auto shell = [&](const std::string& extra) {
        const std::string cmd = "'" VORLIX_REGISTER_PATH "' " + extra + " '" + cutFile + "' '" + calFile +
                                "' '" + ntbl + "' >'" + out + "' 2>'" + err + "' </dev/null";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(shell("-L:JPN"), 0);
    EXPECT_EQ(readFile(out), destination + "\n");
    EXPECT_EQ(readFile(destination).substr(0, 24), "[COND]\r\nwork-mat=MAT-A\r\n");
    EXPECT_EQ(shell(""), 1);  // asked, standard input is no terminal: not replaced
    EXPECT_EQ(readFile(err), "vorlix-register: [2201] \"\"\n");
    EXPECT_EQ(shell("--yes"), 0);

    // A write failure (file size limit) is an error, and the file stays as it was.
    const std::string before = readFile(destination);
    std::string big = "TOOL_TYPE,ball\nWORK_MAT,A\n";
    for (int i = 0; i < 400; ++i) big += "1,1,1\n";
    dir.write("in/cond1.csv", big);
    const std::string cmd = "ulimit -f 1; '" VORLIX_REGISTER_PATH "' --yes '" + cutFile + "' '" + calFile +
                            "' '" + ntbl + "' >/dev/null 2>'" + err + "'";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 5);
    EXPECT_EQ(readFile(err), "vorlix-register: [2201] \"\"\nvorlix-register: [2016] \"\"\n");
    EXPECT_EQ(readFile(destination), before);
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
}

}  // namespace
}  // namespace vorlix::testing
