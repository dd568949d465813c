// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "example_inputs.h"
#include "catalogue/command_line_texts.h"
#include "catalogue/note_texts.h"
#include "failure_cases.h"
#include "register_command.h"
#include "scoped_env.h"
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

Outcome runCommand(std::vector<std::string> args, Environment env = {}, const std::string& input = {},
                   std::ostream* out = nullptr) {
    std::vector<std::string_view> views(args.begin(), args.end());
    std::istringstream in(input);
    std::ostringstream collected, err;
    const int status = cli::runRegisterCommand(views, env, in, out ? *out : collected, err);
    return {status, collected.str(), err.str()};
}

// A message as the command line prints it in English: one line.
std::string en(MessageId id) {
    std::string text(commandLineMessage(Language::English, id));
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string enQuestion(const std::string& name) {
    std::string text = formatCommandLineQuestion(Language::English, msg::OverwriteQuestion, name);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string reason(int error) { return error == 0 ? "" : std::string(": ") + std::strerror(error); }

// Every failure of the shared table: its exit status, and one diagnostic that
// names the file at fault (with its line) or the path the message is about,
// and the system's reason where there is one.
class CommandLineFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CommandLineFailure, ExitsWithTheStatusOfItsStageAndOneDiagnostic) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const GivenPaths p = c.setup(dir);
    const Outcome r = runCommand({"--", p.cutFile, p.calFile, p.ntblPath});
    EXPECT_EQ(r.status, c.exitStatus);
    EXPECT_EQ(r.out, "");
    const std::string subject = subjectPath(c.subject, p);
    const std::string where = c.line != 0       ? subject + ":" + std::to_string(c.line) + ": "
                              : subject.empty() ? ""
                                                : subject + ": ";
    // The notes of the file come first, each a warning about a line of that file.
    std::string diagnostic = r.err;
    for (std::size_t end = diagnostic.find('\n'); end != std::string::npos && end + 1 < diagnostic.size();
         end = diagnostic.find('\n')) {
        const std::string line = diagnostic.substr(0, end + 1);
        ASSERT_EQ(line.rfind("vorlix-register: " + subject + ":", 0), 0u) << line;
        ASSERT_NE(line.find(": warning: "), std::string::npos) << line;
        diagnostic.erase(0, end + 1);
    }
    EXPECT_EQ(diagnostic, "vorlix-register: " + where + "[" + std::to_string(c.message) + "] " +
                              en(c.message) + reason(c.systemError) + "\n");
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

const std::string kRegistered = "vorlix-register: [2102] 加工条件ファイルを登録しました。\n";

// Among several files, the completion names its file.
std::string registeredIn(const std::string& cutFile) {
    return "vorlix-register: " + cutFile + ": [2102] 加工条件ファイルを登録しました。\n";
}

// The last line of a batch.
std::string summaryLine(int registered, int kept, int failed) {
    return "vorlix-register: 登録 " + std::to_string(registered) + " 件、置き換えず残した " +
           std::to_string(kept) + " 件、失敗 " + std::to_string(failed) + " 件\n";
}

TEST_F(RegisterCommand, RegistersAndPrintsOnlyThePath) {
    const Outcome r = run({"-L:JPN", cutFile, calFile, ntbl});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, destination + "\n");
    EXPECT_EQ(r.err, kRegistered);
    EXPECT_TRUE(fs::is_regular_file(destination));
}

// A few kinds end to end: each note one warning line on standard error,
// before the outcome's message, also with -q; the file still registers.
TEST_F(RegisterCommand, NotesAreWarningsBeforeTheOutcomeEvenWhenQuiet) {
    struct Case {
        const char* name;
        std::string cut;
        std::string calc;
        bool aboutCalc;
        ReadingNote note;
    };
    using K = NoteKind;
    const std::string calcFile(kExampleCalc);
    const Case cases[] = {
        {"thirteenth data line",
         kExampleCut,
         calcFile + "extra,1\n",
         true,
         {NoteFile::Calculation, 14, K::CalcBeyondTwelveRows, 0, 13, 0, "extra,1"}},
        {"decimal comma",
         kExampleCut,
         "spindl,\"0,8\"\n" + calcFile.substr(calcFile.find("cutfeed")),
         true,
         {NoteFile::Calculation, 1, K::CalcQuotedComma, 2, 1, 0, "08"}},
        {"blank after a comma",
         std::string(kExampleCut) + "4.0, 10000, 1200\n",
         kExampleCalc,
         false,
         {NoteFile::CuttingCondition, 8, K::CutRowWhiteSpace, 2, 0, 0, " 10000"}},
        {"long name",
         "TOOL_TYPE,ball\nWORK_MAT,MATERIAL-ABCDEFGH-1\n1,2,3\n",
         kExampleCalc,
         false,
         {NoteFile::CuttingCondition, 2, K::CutNameCut, 0, 0, 0, "MATERIAL-ABCDEFGH-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("in/cond1.csv", c.cut);
        dir.write("in/calc.csv", c.calc);
        const Outcome r = run({"-q", "--yes", cutFile, calFile, ntbl});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");  // -q: not even the path
        EXPECT_TRUE(fs::is_regular_file(destination));
        EXPECT_EQ(r.err, "vorlix-register: " + (c.aboutCalc ? calFile : cutFile) + ":" +
                             std::to_string(c.note.line) +
                             ": warning: " + noteText(Language::English, c.note) + "\n");
    }
}

// --strict: a note fails its file's stage with that stage's message and
// status, the reason says how many notes, and nothing is written.
TEST_F(RegisterCommand, StrictMakesANoteAFailureOfItsStage) {
    const std::string calcFile(kExampleCalc);
    struct Case {
        const char* name;
        std::string cut;
        std::string calc;
        int status;
        std::string diagnostic;
    };
    const Case cases[] = {
        {"calculation file", kExampleCut, calcFile + "extra,1\n", 4,
         calFile + ":14: [2019] " + en(2019) + ": strict: 1 note"},
        {"cutting-condition file", std::string(kExampleCut) + "4.0, 10000, 1200\n", kExampleCalc, 5,
         cutFile + ":8: [2018] " + en(2018) + ": strict: 1 note"},
    };
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("in/cond1.csv", c.cut);
        dir.write("in/calc.csv", c.calc);
        const Outcome r = run({"--strict", "--yes", cutFile, calFile, ntbl});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        EXPECT_EQ(last, "vorlix-register: " + c.diagnostic + "\n");
        EXPECT_EQ(readFile(destination), "kept");
        EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
        // Without --strict the same files register.
        EXPECT_EQ(run({"--check", cutFile, calFile, ntbl}).status, 0);
    }
}

TEST_F(RegisterCommand, CheckVerbosePrintsTheCalculationTableAsRead) {
    const Outcome r = run({"--check", "--verbose", cutFile, calFile, ntbl});
    EXPECT_EQ(r.status, 0);
    const std::string table =
        calFile + ": calculation table as read (-: no value)\n" +
        "row  line  label         c1/pc4   c2/pc5   c3/pc1   c4/pc2   c5/pc3   c6/pc6\n" +
        "1    2     spindl        0.8      -        -        -        -        -\n";
    EXPECT_EQ(r.out.substr(0, table.size()), table);
    EXPECT_NE(r.out.find("\n8    9     tukilen       3        -"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n12   13    thick         0.2      -"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ncomplete                 1-8+8-12 -        -"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(destination + ": would create"), std::string::npos);
    EXPECT_FALSE(fs::exists(destination));
}

// An argument is a path as given: a blank around it is part of the name, so
// ' cond1.csv' is not cond1.csv, and ' ' is no empty argument.
TEST_F(RegisterCommand, TakesItsArgumentsAsGiven) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string where;
        MessageId message;
    };
    const Case cases[] = {
        {"a blank before the cutting file", {" " + cutFile, calFile, ntbl}, " " + cutFile, 2004},
        {"a tab after the calculation file", {cutFile, calFile + "\t", ntbl}, "$'" + calFile + "\\t'", 2007},
        {"a blank after the folder", {cutFile, calFile, ntbl + " "}, ntbl + " ", 2009},
        {"a blank argument", {" ", calFile, ntbl}, " ", 2004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "vorlix-register: " + c.where + ": [" + std::to_string(c.message) + "] " +
                             en(c.message) + ": No such file or directory\n");
    }
    EXPECT_FALSE(fs::exists(ntbl + "/COND/STANDARD"));
}

TEST_F(RegisterCommand, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a", "b"},
        {"--check", "-q", "a", "b"},
        {"--yes", "--no", "a", "b", "c"},
        {"--force", "a", "b", "c"},
        {"-x", "a", "b", "c"},
        {"-qy", "a", "b", "c"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& a : args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("vorlix-register: ", 0), 0u);
    }
    // Four paths are two cutting files now, not a usage error.
    EXPECT_EQ(run({"a", "b", "c", "d"}).status, 3);

    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: vorlix-register"), std::string::npos);
    EXPECT_EQ(run({"-h"}).out, help.out);
    for (const char* option :
         {"-L:JPN, -L:ENG", "-y, --yes", "-n, --no", "--check", "-q, --quiet", "-h, --help", "--version"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(help.out.find(std::string("  ") + option + " "), std::string::npos);
    }
    EXPECT_EQ(run({"--version"}).out, "vorlix-register (Vorlix) 1.0.0\n");
}

// The first column of each option line of a help: "-y, --yes", "--check".
std::vector<std::string> optionNames(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 18 || (line.rfind("  -", 0) != 0 && line.rfind("      --", 0) != 0)) continue;
        const std::size_t begin = line.find('-');
        names.push_back(line.substr(begin, line.find("  ", begin) - begin));
    }
    return names;
}

// --help in Japanese under -L:JPN, TARNEX_LANG=JPN or a Japanese locale, from
// the same table of options as the English one.
TEST_F(RegisterCommand, HelpSpeaksTheLanguageOfTheRun) {
    const Outcome english = run({"--help"});
    const Environment japaneseLocale{std::nullopt, false, std::nullopt, std::nullopt, "ja_JP.UTF-8"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Environment env;
        bool japanese;
    };
    const Case cases[] = {
        {"-L:JPN", {"-L:JPN", "--help"}, {}, true},
        {"a Japanese locale", {"--help"}, japaneseLocale, true},
        {"TARNEX_LANG=JPN", {"--help"}, {"JPN", false}, true},
        {"-L:ENG in a Japanese locale", {"--help", "-L:ENG"}, japaneseLocale, false},
        {"TARNEX_LANG=ENG in a Japanese locale",
         {"--help"},
         {"ENG", false, std::nullopt, std::nullopt, "ja_JP.UTF-8"},
         false},
        {"LC_ALL=C before a Japanese LANG",
         {"--help"},
         {std::nullopt, false, "C", std::nullopt, "ja_JP.UTF-8"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.args, c.env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(c.japanese ? "使い方: vorlix-register" : "Usage: vorlix-register", 0), 0u);
        EXPECT_EQ(optionNames(r.out), optionNames(english.out));
        for (const cli::ExitStatusMeaning& row : cli::exitStatuses())
            EXPECT_NE(r.out.find("\n  " + std::to_string(row.status) + "  " +
                                 std::string(c.japanese ? row.japanese : row.meaning) + "\n"),
                      std::string::npos);
    }
    EXPECT_EQ(optionNames(english.out).size(), 12u);
}

// A shell in a Japanese locale gets Japanese without -L:JPN; TARNEX_LANG still decides first.
TEST_F(RegisterCommand, MessagesFollowTheLocaleUnlessTarnexLangSays) {
    const Outcome japanese =
        run({cutFile, calFile, ntbl}, {std::nullopt, false, std::nullopt, "ja_JP.UTF-8"});
    EXPECT_EQ(japanese.err, kRegistered);
    const Outcome english =
        run({"--yes", cutFile, calFile, ntbl}, {"ENG", false, std::nullopt, "ja_JP.UTF-8"});
    EXPECT_EQ(english.err, "vorlix-register: " + destination +
                               ": the existing condition file was replaced\n" +
                               "vorlix-register: [2102] The condition file was registered.\n");
}

// '-' would be a cutting file without a name, or the calculation file read
// from the input that answers the questions: refused, with the reason.
TEST_F(RegisterCommand, StandardInputIsRefusedWithItsReason) {
    const std::string cutReason =
        "'-' (standard input) cannot be a cutting-condition file: the condition file takes the name of the "
        "cutting-condition file, and standard input has none; write ./- for a file named -";
    const std::string calReason =
        "'-' (standard input) cannot be the calculation file: standard input answers "
        "the overwrite questions; write ./- for a file named -";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {"the cutting file", {"-", calFile, ntbl}, cutReason},
        {"one of several cutting files", {cutFile, "-", calFile, ntbl}, cutReason},
        {"after --", {"--yes", "--", "-", calFile, ntbl}, cutReason},
        {"the calculation file", {cutFile, "-", ntbl}, calReason},
        {"in Japanese",
         {"-L:JPN", "-", calFile, ntbl},
         "'-'"
         "（標準入力）は切削条件ファイルに指定できません。加工条件ファイルは切削条件ファイルの名前で作られま"
         "すが、"
         "標準入力には名前がありません。'-' という名前のファイルは ./- と指定してください"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.args, {std::nullopt, false}, kExampleCut);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "vorlix-register: " + c.reason + "\nTry 'vorlix-register --help' for more information.\n");
    }
    EXPECT_FALSE(fs::exists(ntbl + "/COND/STANDARD"));

    // A file named - is reached by another spelling of its path.
    dir.write("in/-", kExampleCut);
    const Outcome r = run({dir.str("in") + "/./-", calFile, ntbl});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(ntbl + "/COND/STANDARD/ball/-"), exampleOutput());
}

TEST_F(RegisterCommand, DiagnosticsCarryTheTextOfTheChosenSetOnOneLine) {
    const std::string bad = dir.write("in/bad.csv", "# nothing\n");
    const std::string quote = dir.write("in/quote.csv", "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,\"3\n");
    const std::string none = dir.str("none.csv");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"missing cutting file",
         {"-L:JPN", none, calFile, ntbl},
         3,
         "vorlix-register: " + none +
             ": [2004] 指定された切削条件ファイルは存在しません。 "
             "存在するファイルを指示してください。: No such file or directory\n"},
        {"english set",
         {none, calFile, ntbl},
         3,
         "vorlix-register: " + none + ": [2004] " + en(2004) + ": No such file or directory\n"},
        {"calculation rejected",
         {"-L:JPN", cutFile, bad, ntbl},
         4,
         "vorlix-register: " + bad +
             ": [2019] 計算ファイル読込処理でエラーが発生しました。 "
             "計算ファイルが不正です。確認してください。\n"},
        {"unbalanced quote names file and line",
         {quote, calFile, ntbl},
         5,
         "vorlix-register: " + quote + ":3: [2018] " + en(2018) + "\n"},
        {"a folder where a file belongs",
         {dir.str("in"), calFile, ntbl},
         3,
         "vorlix-register: " + dir.str("in") + ": [2003] " + en(2003) + ": Is a directory\n"},
        {"a file where the folder belongs",
         {cutFile, calFile, calFile},
         3,
         "vorlix-register: " + calFile + ": [2010] " + en(2010) + ": Not a directory\n"},
        {"a folder without COND",
         {cutFile, calFile, dir.str("in")},
         3,
         "vorlix-register: " + dir.str("in/COND") + ": [2011] " + en(2011) + ": No such file or directory\n"},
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
    // Asked on the terminal: text 2201 of the set, then [y/N] on the same line.
    const std::string prompt =
        "vorlix-register: cond1.csv: [2201] 登録先のフォルダには既に\"cond1.csv\"ファイルが存在します。 "
        "現在のファイルに上書きしますか？ [y/N] ";
    // What became of the old file, with the file it concerns.
    const std::string kept = "vorlix-register: " + destination +
                             ": 既存の加工条件ファイルをそのまま残しました（置き換えていません）。\n";
    const std::string replaced =
        "vorlix-register: " + destination + ": 既存の加工条件ファイルを置き換えました。\n";

    Outcome r = run({"-L:JPN", cutFile, calFile, ntbl});  // not a terminal: no
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kept);
    EXPECT_EQ(readFile(destination), "old");

    for (const char* no : {"--no", "-n"}) {
        SCOPED_TRACE(no);
        r = run({no, "-L:JPN", cutFile, calFile, ntbl}, {std::nullopt, true}, "y\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kept);
    }

    r = run({"-L:JPN", cutFile, calFile, ntbl}, {std::nullopt, true}, "n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, prompt + kept);
    EXPECT_EQ(readFile(destination), "old");

    // The end of input instead of an answer: no, and the next line starts afresh.
    r = run({"-L:JPN", cutFile, calFile, ntbl}, {std::nullopt, true}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, prompt + "\n" + kept);

    r = run({"-L:JPN", cutFile, calFile, ntbl}, {std::nullopt, true}, "yes\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, prompt + replaced + kRegistered);
    EXPECT_NE(readFile(destination), "old");

    for (const char* yes : {"--yes", "-y"}) {
        SCOPED_TRACE(yes);
        dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
        r = run({cutFile, yes, calFile, ntbl}, {"JPN", false});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, replaced + kRegistered);  // TARNEX_LANG chose Japanese
        EXPECT_NE(readFile(destination), "old");
    }

    // The English set's 2201 is "": the name on the line says which file.
    r = run({cutFile, calFile, ntbl}, {std::nullopt, true}, "n\n");
    EXPECT_EQ(r.err, "vorlix-register: cond1.csv: [2201] " + enQuestion("cond1.csv") +
                         " [y/N] vorlix-register: " + destination +
                         ": the existing condition file was kept (not replaced)\n");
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

// Several cutting files in one call: each is tried, each gets its line, and
// the status is the highest of theirs.
TEST_F(RegisterCommand, BatchTriesEveryFileAndReportsEach) {
    const std::string second = dir.write("in/cond2.csv", kExampleCut);
    const std::string noRows = dir.write("in/norows.csv", "TOOL_TYPE,ball\nWORK_MAT,A\n");
    const std::string none = dir.str("in/none.csv");
    dir.write("ntbl/COND/STANDARD/ball/cond2.csv", "old");
    const std::string second_destination = ntbl + "/COND/STANDARD/ball/cond2.csv";

    const Outcome r = run({"-L:JPN", cutFile, none, second, noRows, calFile, ntbl});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, destination + "\n");
    EXPECT_EQ(r.err, registeredIn(cutFile) + "vorlix-register: " + none +
                         ": [2004] 指定された切削条件ファイルは存在しません。 "
                         "存在するファイルを指示してください。: No such file or directory\n"
                         "vorlix-register: " +
                         second_destination +
                         ": 既存の加工条件ファイルをそのまま残しました（置き換えていません）。\n"
                         "vorlix-register: " +
                         noRows +
                         ": [2018] 加工条件登録処理でエラーが発生しました。 "
                         "切削条件ファイルの工具径、回転数、送り速度が不正です。確認してください。\n" +
                         summaryLine(1, 1, 2));
    EXPECT_EQ(readFile(destination), exampleOutput());
    EXPECT_EQ(readFile(second_destination), "old");

    struct Case {
        const char* name;
        std::vector<std::string> files;
        int status;
    };
    const Case cases[] = {
        {"all registered", {cutFile, second}, 0},
        {"the highest counts", {noRows, cutFile, none}, 5},
        {"the highest counts, not the first", {none, noRows}, 5},
        {"an invalid path after a refusal", {cutFile, cutFile, none}, 5},
        {"a missing file", {cutFile, none}, 3},
        {"the same file twice is registered once", {cutFile, cutFile}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--yes"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        args.insert(args.end(), {calFile, ntbl});
        EXPECT_EQ(run(args).status, c.status);
    }
    // A kept file is 1 and a failure 5, in either order: cron sees the failure.
    EXPECT_EQ(run({"--no", cutFile, calFile, ntbl}).status, 1);
    EXPECT_EQ(run({"--no", cutFile, noRows, calFile, ntbl}).status, 5);
    EXPECT_EQ(run({"--no", noRows, cutFile, calFile, ntbl}).status, 5);
}

// a/x.csv b/x.csv: the second must not silently replace what the first just
// registered. It is refused before anything is asked or written for it.
TEST_F(RegisterCommand, BatchRefusesASecondFileForTheSameDestination) {
    const std::string first = dir.write("a/x.csv", kExampleCut);
    const std::string other = "TOOL_TYPE,ball\nWORK_MAT,A,B\n1,2,3\n4,5,6\n";
    const std::string second = dir.write("b/x.csv", other);
    const std::string drill = dir.write("c/x.csv", "TOOL_TYPE,drill\nWORK_MAT,A\n1,2,3\n");
    const std::string ball = ntbl + "/COND/STANDARD/ball";
    const std::string x = ball + "/x.csv";
    const std::string refused = "vorlix-register: " + x +
                                ": [2016] 加工条件登録処理でエラーが発生しました。 "
                                "加工条件ファイルがオープンできません。: この実行で先に登録済み\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void()> setup;
        std::string out, err;
    };
    const std::string created = x + ": would create (3 sections, 10 records)\n";
    const Case cases[] = {
        {"new", {"--yes"}, [] {}, x + "\n", registeredIn(first) + refused + summaryLine(1, 0, 1)},
        {"no answer given: never asked",
         {},
         [] {},
         x + "\n",
         registeredIn(first) + refused + summaryLine(1, 0, 1)},
        {"an old file replaced once, quietly",
         {"--yes", "-q"},
         [&] { dir.write("ntbl/COND/STANDARD/ball/x.csv", "old"); },
         "",
         refused},
        {"check", {"--check"}, [] {}, created, refused},
        {"check with an old file",
         {"--check", "--yes"},
         [&] { dir.write("ntbl/COND/STANDARD/ball/x.csv", "old"); },
         x + ": would replace (3 sections, 10 records)\n",
         refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ntbl + "/COND");
        dir.mkdir("ntbl/COND");
        c.setup();
        const std::string before = fs::exists(x) ? readFile(x) : "";
        std::vector<std::string> args = {"-L:JPN"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {first, second, calFile, ntbl});
        const Outcome r = run(args, {std::nullopt, true}, "y\n");
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        const bool check = !c.args.empty() && c.args.front() == "--check";
        EXPECT_EQ(readFile(x), check ? before : exampleOutput());
        EXPECT_EQ(listFolder(ball),
                  before.empty() && check ? std::vector<std::string>{} : std::vector<std::string>{"x.csv"});
        EXPECT_EQ(readFile(first), kExampleCut);
        EXPECT_EQ(readFile(second), other);
    }

    // The same name in another tool-type folder is another destination.
    fs::remove_all(ntbl + "/COND");
    dir.mkdir("ntbl/COND");
    Outcome r = run({first, drill, calFile, ntbl});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, x + "\n" + ntbl + "/COND/STANDARD/drill/x.csv\n");

    // A tool-type folder that is a link to another reaches the same file.
    fs::remove_all(ntbl + "/COND/STANDARD/drill");
    fs::create_directory_symlink("ball", ntbl + "/COND/STANDARD/drill");
    r = run({"--yes", first, drill, calFile, ntbl});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, x + "\n");
    EXPECT_NE(r.err.find(": registered earlier in this run\n"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(x), exampleOutput());
}

TEST_F(RegisterCommand, BatchChecksTheSharedInputsOnce) {
    const std::string second = dir.write("in/cond2.csv", kExampleCut);
    const std::string none = dir.str("none.csv");
    // The calculation file first, whatever the cutting files are; once for all.
    Outcome r = run({dir.str("in/gone.csv"), second, none, ntbl});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vorlix-register: " + none + ": [2007] " + en(2007) + ": No such file or directory\n");
    EXPECT_FALSE(fs::exists(ntbl + "/COND/STANDARD"));

    // One file keeps the order of the register button: its own path first.
    r = run({dir.str("in/gone.csv"), none, ntbl});
    EXPECT_EQ(r.err, "vorlix-register: " + dir.str("in/gone.csv") + ": [2004] " + en(2004) +
                         ": No such file or directory\n");
}

TEST_F(RegisterCommand, QuietKeepsOnlyFailuresRefusalsAndQuestions) {
    const std::string second = dir.write("in/cond2.csv", kExampleCut);
    Outcome r = run({"-q", cutFile, second, calFile, ntbl});  // a night on which all went well
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(ntbl + "/COND/STANDARD/ball/cond2.csv"), exampleOutput());

    r = run({"--quiet", "--yes", cutFile, calFile, ntbl});  // replaced: nothing to say
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    r = run({"-q", "--no", cutFile, calFile, ntbl});  // not replaced: the one word on that file
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vorlix-register: " + destination + ": the existing condition file was kept (not replaced)\n");

    r = run({"-q", cutFile, calFile, ntbl}, {std::nullopt, true}, "y\n");  // a question is still asked
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vorlix-register: cond1.csv: [2201] " + enQuestion("cond1.csv") + " [y/N] ");

    // The report of --check is what was asked for: -q keeps it.
    r = run({"-q", "--check", "--yes", cutFile, calFile, ntbl});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, destination + ": would replace (3 sections, 10 records)\n");
    EXPECT_EQ(r.err, "");

    r = run({"-q", dir.str("none.csv"), calFile, ntbl});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "vorlix-register: " + dir.str("none.csv") + ": [2004] " + en(2004) +
                         ": No such file or directory\n");
}

std::size_t countOf(const std::string& text, const std::string& mark) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += mark.size()) ++n;
    return n;
}

// A check runs every stage, changes nothing, and says what the real run then does.
TEST_F(RegisterCommand, CheckForetellsTheRealRunAndChangesNothing) {
    const std::string second = dir.write("in/cond2.csv", kExampleCut);
    const std::string noRows = dir.write("in/norows.csv", "TOOL_TYPE,ball\nWORK_MAT,A\n");
    const std::string drill = dir.write("in/drill.csv", "TOOL_TYPE,drill\nWORK_MAT,A,B\n1,2,3\n4,5,6\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;  // before the files
        std::vector<std::string> files;
        std::function<void()> setup;
        int status;
        std::string out;  // of the check
    };
    const std::string ball = ntbl + "/COND/STANDARD/ball/";
    const Case cases[] = {
        {"new files",
         {},
         {cutFile, drill},
         [] {},
         0,
         ball + "cond1.csv: would create (3 sections, 10 records)\n" + ntbl +
             "/COND/STANDARD/drill/drill.csv: would create (2 sections, 8 records)\n"},
        {"an existing file is replaced as --yes does",
         {},
         {second},
         [&] { dir.write("ntbl/COND/STANDARD/ball/cond2.csv", "old"); },
         0,
         ball + "cond2.csv: would replace (3 sections, 10 records)\n"},
        {"the same file twice",
         {"--yes"},
         {cutFile, cutFile},
         [] {},
         5,
         ball + "cond1.csv: would create (3 sections, 10 records)\n"},
        {"--no keeps it",
         {"--no"},
         {second, cutFile},
         [&] { dir.write("ntbl/COND/STANDARD/ball/cond2.csv", "old"); },
         1,
         ball + "cond1.csv: would create (3 sections, 10 records)\n"},
        {"a failure",
         {},
         {noRows, cutFile},
         [] {},
         5,
         ball + "cond1.csv: would create (3 sections, 10 records)\n"},
        {"a file where the tool folder goes",
         {},
         {cutFile},
         [&] { dir.write("ntbl/COND/STANDARD/ball", "x"); },
         5,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ntbl + "/COND");
        dir.mkdir("ntbl/COND");
        c.setup();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), c.files.begin(), c.files.end());
        args.insert(args.end(), {calFile, ntbl});
        std::vector<std::string> checkArgs = {"--check"};
        checkArgs.insert(checkArgs.end(), args.begin(), args.end());

        const std::vector<std::string> before = treeSnapshot(ntbl);
        const Outcome checked = run(checkArgs, {std::nullopt, true});  // a terminal, yet never asked
        EXPECT_EQ(treeSnapshot(ntbl), before);
        EXPECT_EQ(checked.status, c.status);
        EXPECT_EQ(checked.out, c.out);

        if (std::find(args.begin(), args.end(), "--no") == args.end()) args.insert(args.begin(), "--yes");
        const Outcome real = run(args);
        EXPECT_EQ(real.status, checked.status);
        // The same failures in the same words; the check leaves out only the
        // completion, the question it answered without asking, and the
        // batch's summary (its report has a line for each file).
        std::string realFailures;
        std::istringstream lines(real.err);
        for (std::string line; std::getline(lines, line);)
            if (line.find("[2102]") == std::string::npos &&
                line.find(": the existing condition file was replaced") == std::string::npos &&
                !(c.files.size() > 1 && line.find(" registered, ") != std::string::npos))
                realFailures += line + "\n";
        EXPECT_EQ(checked.err, realFailures);
        // Each file reported is where the real run put it, with as many sections and records.
        std::istringstream reported(checked.out);
        std::istringstream written(real.out);
        for (std::string line, path; std::getline(reported, line) && std::getline(written, path);) {
            const std::string file = readFile(path);
            EXPECT_EQ(line, path + ": " + line.substr(path.size() + 2));
            EXPECT_NE(
                line.find("(" + std::to_string(countOf(file, "[COND]\r\n")) + " sections, " +
                          std::to_string(countOf(file, "\r\nnc-cond,") + countOf(file, "\r\ncal-cond,")) +
                          " records)"),
                std::string::npos);
        }
    }
}

TEST_F(RegisterCommand, ControlCharactersInNamesReachNoTerminalRaw) {
    const std::string odd = dir.write("in/a\nb\x1b[31m.csv", kExampleCut);
    const std::string quotedName = "$'a\\nb\\033[31m.csv'";

    Outcome r = run({"-L:JPN", odd, calFile, ntbl});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "$'" + ntbl + "/COND/STANDARD/ball/a\\nb\\033[31m.csv'\n");
    EXPECT_TRUE(fs::is_regular_file(ntbl + "/COND/STANDARD/ball/a\nb\x1b[31m.csv"));

    r = run({"--no", "-L:JPN", odd, calFile, ntbl});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vorlix-register: $'" + ntbl +
                         "/COND/STANDARD/ball/a\\nb\\033[31m.csv': "
                         "既存の加工条件ファイルをそのまま残しました（置き換えていません）。\n");

    r = run({"-L:JPN", dir.str("in/gone\x1b[2J"), calFile, ntbl});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err.rfind("vorlix-register: $'" + dir.str("in/gone\\033[2J") + "': [2004] ", 0), 0u);

    r = run({"--bad\x1b", odd, calFile, ntbl});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("vorlix-register: unknown option '$'--bad\\033''\n", 0), 0u);

    // Asked on the terminal: the question, the prompt, the completion; nothing raw.
    r = run({odd, calFile, ntbl}, {std::nullopt, true}, "y\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "vorlix-register: " + quotedName + ": [2201] " + enQuestion(quotedName) +
                         " [y/N] vorlix-register: $'" + ntbl +
                         "/COND/STANDARD/ball/a\\nb\\033[31m.csv': the existing condition file was replaced\n"
                         "vorlix-register: [2102] " +
                         en(2102) + "\n");
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

// A stream that takes nothing, like standard output into a pipe whose reader is gone.
class RefusingBuffer final : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(RegisterCommand, AFailedWriteOfStandardOutputIsReportedOnce) {
    const std::string second = dir.write("in/cond2.csv", kExampleCut);
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    const Outcome r = runCommand({cutFile, second, calFile, ntbl}, {}, {}, &out);
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(countOf(r.err, "vorlix-register: cannot write to standard output"), 1u);
    EXPECT_EQ(readFile(destination), exampleOutput());  // every file is still registered
    EXPECT_EQ(readFile(ntbl + "/COND/STANDARD/ball/cond2.csv"), exampleOutput());

    std::ostream help(&refusing);
    EXPECT_EQ(runCommand({"--help"}, {}, {}, &help).status, 6);
    // A file that failed says more than the output that did not arrive; a kept one less.
    std::ostream failing(&refusing);
    EXPECT_EQ(runCommand({"--yes", cutFile, dir.str("none.csv"), calFile, ntbl}, {}, {}, &failing).status, 3);
    std::ostream keeping(&refusing);
    EXPECT_EQ(runCommand({"--no", second, cutFile, dir.write("in/cond3.csv", kExampleCut), calFile, ntbl}, {},
                         {}, &keeping)
                  .status,
              6);
}

struct Exit {
    int status = -1;  // the exit status, or -1 when a signal ended the program
    int signal = 0;
};

Exit waitFor(pid_t pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    if (WIFSIGNALED(raw)) return {-1, WTERMSIG(raw)};
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0};
}

// The installed program with standard output on `stdoutFd`, standard error into
// `errPath`, standard input from /dev/null, and the signal dispositions of a shell.
Exit runProgram(const std::vector<std::string>& args, int stdoutFd, const std::string& errPath) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(stdoutFd, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        std::vector<char*> argv{const_cast<char*>(VORLIX_REGISTER_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return waitFor(pid);
}

TEST_F(RegisterCommand, RealProgramIntoAPipeWhoseReaderIsGone) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const std::string err = dir.str("err.txt");
    const Exit e = runProgram({cutFile, calFile, ntbl}, fds[1], err);
    ::close(fds[1]);
    // The reader took what it wanted: the run ends quietly with the status of its work.
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(readFile(err), "vorlix-register: [2102] " + en(2102) + "\n");
    EXPECT_EQ(readFile(destination), exampleOutput());
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});

    // Through a shell into `true`, which may or may not have gone when the path comes.
    const std::string script =
        dir.write("pipe.sh", "'" VORLIX_REGISTER_PATH "' --yes '" + cutFile + "' '" + calFile + "' '" + ntbl +
                                 "' 2>/dev/null </dev/null | true\nexit ${PIPESTATUS[0]}\n");
    const int raw = std::system(("bash '" + script + "'").c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    EXPECT_EQ(status, 0);  // 141 would be death by SIGPIPE, 6 a write reported as failed
    EXPECT_EQ(readFile(destination), exampleOutput());

    // `--history | head`: a listing whose reader went away ends quietly too.
    const ScopedEnv state("XDG_STATE_HOME", dir.str("state"));
    const int devNull = ::open("/dev/null", O_WRONLY);
    ASSERT_EQ(runProgram({"--yes", cutFile, calFile, ntbl}, devNull, err).status, 0);  // keeps a version
    ::close(devNull);
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const Exit listed = runProgram({"--history"}, fds[1], err);
    ::close(fds[1]);
    EXPECT_EQ(listed.signal, 0);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(readFile(err), "");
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
    EXPECT_EQ(readFile(err),
              "vorlix-register: " + destination + ": the existing condition file was kept (not replaced)\n");
    EXPECT_EQ(shell("--yes"), 0);

    // A batch at night: quiet, two files, and the check before it.
    const std::string second = dir.write("in/cond2.csv", kExampleCut);
    EXPECT_EQ(shell("--check -q '" + second + "'"), 0);
    EXPECT_EQ(readFile(out), ntbl + "/COND/STANDARD/ball/cond2.csv: would create (3 sections, 10 records)\n" +
                                 destination + ": would replace (3 sections, 10 records)\n");
    EXPECT_FALSE(fs::exists(ntbl + "/COND/STANDARD/ball/cond2.csv"));
    EXPECT_EQ(shell("-q --yes '" + second + "'"), 0);
    EXPECT_EQ(readFile(err), "");
    EXPECT_EQ(readFile(out), "");
    EXPECT_EQ(readFile(ntbl + "/COND/STANDARD/ball/cond2.csv"), exampleOutput());

    // A write failure (file size limit) is an error, and the file stays as it was.
    const std::string before = readFile(destination);
    std::string big = "TOOL_TYPE,ball\nWORK_MAT,A\n";
    for (int i = 0; i < 400; ++i) big += "1,1,1\n";
    dir.write("in/cond1.csv", big);
    const std::string cmd = "ulimit -f 1; '" VORLIX_REGISTER_PATH "' --yes '" + cutFile + "' '" + calFile +
                            "' '" + ntbl + "' >/dev/null 2>'" + err + "'";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 5);
    EXPECT_EQ(readFile(err),
              "vorlix-register: " + destination + ": [2016] " + en(2016) + ": File too large\n");
    EXPECT_EQ(readFile(destination), before);
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), (std::vector<std::string>{"cond1.csv", "cond2.csv"}));
}

std::string textOf(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool startsWithMeaning(std::string_view line, std::string_view meaning) {
    if (line.size() < meaning.size() || meaning.empty()) return false;
    const bool firstAgrees = std::tolower(static_cast<unsigned char>(line[0])) == meaning[0];
    return firstAgrees && line.substr(1, meaning.size() - 1) == meaning.substr(1) &&
           (line.size() == meaning.size() ||
            std::string_view(" .:;,").find(line[meaning.size()]) != std::string_view::npos);
}

// --help prints the table; the manual page and the README must say the same.
TEST(ExitStatusTable, HelpManualPageAndReadmeAgree) {
    const Outcome help = runCommand({"--help"});
    std::istringstream page(textOf(VORLIX_SOURCE_DIR "/docs/man/vorlix-register.1.in"));
    std::istringstream readme(textOf(VORLIX_SOURCE_DIR "/README.md"));
    // The page: ".TP", ".B <status>", then the line that opens with the meaning.
    std::vector<std::pair<int, std::string>> pageRows, readmeRows;
    bool inSection = false;
    std::string previous, line;
    std::optional<int> status;
    while (std::getline(page, line)) {
        if (line.rfind(".SH ", 0) == 0) inSection = line == ".SH EXIT STATUS";
        if (!inSection) continue;
        if (status) pageRows.emplace_back(*status, line);
        status.reset();
        if (previous == ".TP" && line.size() == 4 && line.rfind(".B ", 0) == 0 && std::isdigit(line[3]) != 0)
            status = line[3] - '0';
        previous = line;
    }
    // The README: rows "| <status> | <meaning> |" of the table headed "| Status | Meaning |".
    bool inTable = false;
    while (std::getline(readme, line)) {
        if (line == "| Status | Meaning |") inTable = true;
        if (line.empty()) inTable = false;
        if (inTable && line.size() > 8 && line.rfind("| ", 0) == 0 && std::isdigit(line[2]) != 0 &&
            line.substr(3, 3) == " | " && line.substr(line.size() - 2) == " |")
            readmeRows.emplace_back(line[2] - '0', line.substr(6, line.size() - 8));
    }

    const std::span<const cli::ExitStatusMeaning> table = cli::exitStatuses();
    ASSERT_EQ(pageRows.size(), table.size());
    ASSERT_EQ(readmeRows.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const cli::ExitStatusMeaning& row = table[i];
        SCOPED_TRACE(row.status);
        EXPECT_EQ(pageRows[i].first, row.status);
        EXPECT_TRUE(startsWithMeaning(pageRows[i].second, row.meaning)) << pageRows[i].second;
        EXPECT_EQ(readmeRows[i].first, row.status);
        EXPECT_TRUE(startsWithMeaning(readmeRows[i].second, row.meaning)) << readmeRows[i].second;
        EXPECT_NE(help.out.find("\n  " + std::to_string(row.status) + "  " + std::string(row.meaning) + "\n"),
                  std::string::npos);
        if (i > 0) {
            EXPECT_LT(table[i - 1].status, row.status);
        }
    }
}

}  // namespace
}  // namespace vorlix::testing
