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
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "register_command_fixture.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

// Several cutting files in one call: each is tried, each gets its line, and
// the status is the highest of theirs.
TEST_F(RegisterCommand, BatchTriesEveryFileAndReportsEach) {
    // The four inputs cover the four outcomes: cond1 is new, none.csv is missing, cond2 meets an
    // old file without a terminal to ask on, and norows has nothing to register.
    const std::string second = dir.write("in/cond2.csv", kExampleCut);
    const std::string noRows = dir.write("in/norows.csv", "TOOL_TYPE,ball\nWORK_MAT,A\n");
    const std::string none = dir.str("in/none.csv");
    dir.write("ntbl/COND/STANDARD/ball/cond2.csv", "old");
    const std::string second_destination = ntbl + "/COND/STANDARD/ball/cond2.csv";

    const Outcome r = run({"-L:JPN", cutFile, none, second, noRows, calFile, ntbl});
    // The single results are 0, 3, 1 and 5; the call returns the highest.
    EXPECT_EQ(r.status, 5);
    // Standard output lists only what was registered, so a script can read the paths from it; all
    // other messages go to standard error.
    EXPECT_EQ(r.out, destination + "\n");
    // The messages keep the order of the arguments. The file without rows gets two, first the
    // warning and then the failure, and the summary counts one registered, one kept and two
    // failed.
    EXPECT_EQ(r.err, registeredIn(cutFile) + "vorlix-register: " + none +
                         ": [2004] 指定された切削条件ファイルは存在しません。 "
                         "存在するファイルを指示してください。: ファイルまたはフォルダがありません\n"
                         "vorlix-register: " +
                         second_destination +
                         ": 既存の加工条件ファイルをそのまま残しました（置き換えていません）。\n"
                         "vorlix-register: " +
                         noRows +
                         ": warning: 工具径、回転数、送り速度の行が 1 つもありません。正しいシートですか\n"
                         "vorlix-register: " +
                         noRows +
                         ": [2018] 加工条件登録処理でエラーが発生しました。 "
                         "切削条件ファイルの工具径、回転数、送り速度が不正です。確認してください。: "
                         "工具径、回転数、送り速度の行が 1 つもありません。正しいシートですか\n" +
                         summaryLine(1, 1, 2));
    EXPECT_EQ(readFile(destination), exampleOutput());
    EXPECT_EQ(readFile(second_destination), "old");

    struct Case {
        const char* name;
        std::vector<std::string> files;
        int status;
    };
    // The cases share one tree that is not reset, so destinations left by earlier runs exist
    // already and --yes lets them be replaced. Giving cond1 twice still ends in 5: --yes covers
    // files from before the run, not one registered in it.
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
    // Both files have the name x.csv and the tool type ball, hence one destination. Their contents
    // differ, so reading the result shows which of the two was written.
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
    // With -q the completion and the summary disappear but the refusal stays. A check prints no
    // summary either, so its standard error is the refusal alone.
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
        // Each case starts from an empty COND folder. The setup has to come after this, or its old
        // file would be wiped, and before `before` is read, which must see that file.
        fs::remove_all(ntbl + "/COND");
        dir.mkdir("ntbl/COND");
        c.setup();
        const std::string before = fs::exists(x) ? readFile(x) : "";
        std::vector<std::string> args = {"-L:JPN"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {first, second, calFile, ntbl});
        // A terminal and a ready "y" are offered on purpose: if the program asked about the second
        // file, the prompt would appear in standard error and the comparison would fail.
        const Outcome r = run(args, {std::nullopt, true}, "y\n");
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // Only the first option is looked at, so a case that checks must list --check first.
        const bool check = !c.args.empty() && c.args.front() == "--check";
        // After a check the destination is as it was; after a real run it holds the output of the
        // first file, not of the second.
        EXPECT_EQ(readFile(x), check ? before : exampleOutput());
        // The whole folder is compared, so a leftover temporary file would show up. A check
        // without an old file must leave nothing there at all.
        EXPECT_EQ(listFolder(ball),
                  before.empty() && check ? std::vector<std::string>{} : std::vector<std::string>{"x.csv"});
        // The inputs are compared as well, as a run must not alter them.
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
    // The link target is relative to the link's own folder, so drill leads to STANDARD/ball. The
    // real drill folder had to go first, since a link cannot be created over it.
    fs::create_directory_symlink("ball", ntbl + "/COND/STANDARD/drill");
    // The destinations now read ball/x.csv and drill/x.csv, two different strings for one file;
    // comparing the path texts alone would miss the clash. --yes is needed because x.csv is still
    // there from the run above.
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
    // The runs in this test build on each other. This one creates both destinations, which the
    // later ones then replace, keep or ask about.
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

    // The expected text ends right after "[y/N] ": the prompt has no line break of its own, and
    // under -q no word about the replacement follows it.
    r = run({"-q", cutFile, calFile, ntbl}, {std::nullopt, true}, "y\n");  // a question is still asked
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vorlix-register: Destination: " + destination +
                         "\nvorlix-register: cond1.csv: [2201] " + enQuestion("cond1.csv") + " [y/N] ");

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

// Counts matches that do not overlap, so "aa" occurs once in "aaa". `mark` must not be empty: the
// search would then stay at the same place and never end.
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
    // `status` holds for both runs, the check and the real one. Only the check's output is written
    // down here; the real run is compared with what the check said.
    struct Case {
        const char* name;
        std::vector<std::string> args;  // before the files
        std::vector<std::string> files;
        std::function<void()> setup;
        int status;
        std::string out;  // of the check
    };
    const std::string ball = ntbl + "/COND/STANDARD/ball/";
    // A file that would be kept or refused has no line in the report, which is why "--no keeps it"
    // and "the same file twice" expect one line for two files. In the last case a plain file
    // occupies the name of the tool folder, so nothing can be created below it.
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
        // The real run of the case before has written files here, and "would create" is right only
        // in a fresh tree.
        fs::remove_all(ntbl + "/COND");
        dir.mkdir("ntbl/COND");
        c.setup();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), c.files.begin(), c.files.end());
        args.insert(args.end(), {calFile, ntbl});
        std::vector<std::string> checkArgs = {"--check"};
        checkArgs.insert(checkArgs.end(), args.begin(), args.end());

        // The snapshot is taken after the setup, so the old file of a case belongs to what the
        // check must leave alone.
        const std::vector<std::string> before = treeSnapshot(ntbl);
        const Outcome checked = run(checkArgs, {std::nullopt, true});  // a terminal, yet never asked
        EXPECT_EQ(treeSnapshot(ntbl), before);
        EXPECT_EQ(checked.status, c.status);
        EXPECT_EQ(checked.out, c.out);

        // A check takes the question as answered with yes. Without --yes the real run, which has
        // no terminal, would keep the old file and return 1 where the check returned 0. The case
        // that has --yes already simply passes it twice.
        if (std::find(args.begin(), args.end(), "--no") == args.end()) args.insert(args.begin(), "--yes");
        const Outcome real = run(args);
        EXPECT_EQ(real.status, checked.status);
        // The same failures in the same words; the check leaves out only the
        // completion, the question it answered without asking, and the
        // batch's summary (its report has a line for each file).
        std::string realFailures;
        std::istringstream lines(real.err);
        // The summary is filtered out only for calls with several files, so a summary printed for
        // a single file would still make the comparison fail.
        for (std::string line; std::getline(lines, line);)
            if (line.find("[2102]") == std::string::npos &&
                line.find(": the existing condition file was replaced") == std::string::npos &&
                line.find(": Destination: ") == std::string::npos &&
                !(c.files.size() > 1 && line.find(" registered, ") != std::string::npos))
                realFailures += line + "\n";
        EXPECT_EQ(checked.err, realFailures);
        // Each file reported is where the real run put it, with as many sections and records.
        std::istringstream reported(checked.out);
        // Both outputs list the files in the order of the arguments, so the nth report line
        // belongs to the nth path.
        std::istringstream written(real.out);
        for (std::string line, path; std::getline(reported, line) && std::getline(written, path);) {
            const std::string file = readFile(path);
            // This holds only if the line starts with the path and ": "; the rest, past those two
            // characters, is compared with itself and checked below.
            EXPECT_EQ(line, path + ": " + line.substr(path.size() + 2));
            // The numbers in the report are recounted in the file that was written, e.g. "(3
            // sections, 10 records)" for cond1. The line break in front of the record marks pins
            // them to the start of a line; one behind them as well would make neighbouring records
            // share it, and every second one would be missed.
            EXPECT_NE(
                line.find("(" + std::to_string(countOf(file, "[COND]\r\n")) + " sections, " +
                          std::to_string(countOf(file, "\r\nnc-cond,") + countOf(file, "\r\ncal-cond,")) +
                          " records)"),
                std::string::npos);
        }
    }
}

TEST_F(RegisterCommand, ControlCharactersInNamesReachNoTerminalRaw) {
    // The name contains a line break and an escape sequence that would colour a terminal. Messages
    // show it in the shell's $'...' form, with \n and the octal \033.
    const std::string odd = dir.write("in/a\nb\x1b[31m.csv", kExampleCut);
    const std::string quotedName = "$'a\\nb\\033[31m.csv'";

    Outcome r = run({"-L:JPN", odd, calFile, ntbl});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "$'" + ntbl + "/COND/STANDARD/ball/a\\nb\\033[31m.csv'\n");
    // Only the display is quoted. The file on disk keeps the raw bytes of its name, so a script
    // reading standard output has to undo the quoting.
    EXPECT_TRUE(fs::is_regular_file(ntbl + "/COND/STANDARD/ball/a\nb\x1b[31m.csv"));

    // The destination exists from the run above, so --no has something to keep and the message
    // about it can be checked.
    r = run({"--no", "-L:JPN", odd, calFile, ntbl});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vorlix-register: $'" + ntbl +
                         "/COND/STANDARD/ball/a\\nb\\033[31m.csv': "
                         "既存の加工条件ファイルをそのまま残しました（置き換えていません）。\n");

    r = run({"-L:JPN", dir.str("in/gone\x1b[2J"), calFile, ntbl});
    EXPECT_EQ(r.status, 3);
    // rfind with position 0 tests for a prefix: it is 0 only if the text starts this way. What
    // follows the id is left open.
    EXPECT_EQ(r.err.rfind("vorlix-register: $'" + dir.str("in/gone\\033[2J") + "': [2004] ", 0), 0u);

    r = run({"--bad\x1b", odd, calFile, ntbl});
    EXPECT_EQ(r.status, 2);
    // An argument that is not a file name is quoted in the same way, here inside the quotes the
    // message itself sets.
    EXPECT_EQ(r.err.rfind("vorlix-register: unknown option '$'--bad\\033''\n", 0), 0u);

    // Asked on the terminal: the question, the prompt, the completion; nothing raw.
    r = run({odd, calFile, ntbl}, {std::nullopt, true}, "y\n");
    EXPECT_EQ(r.status, 0);
    // The question quotes the bare file name, the other lines the whole path. The answer is not
    // echoed, so the next message continues on the line of the prompt.
    EXPECT_EQ(r.err, "vorlix-register: Destination: $'" + ntbl + "/COND/STANDARD/ball/a\\nb\\033[31m.csv'\n" +
                         "vorlix-register: " + quotedName + ": [2201] " + enQuestion(quotedName) +
                         " [y/N] vorlix-register: $'" + ntbl +
                         "/COND/STANDARD/ball/a\\nb\\033[31m.csv': the existing condition file was replaced\n"
                         "vorlix-register: [2102] " +
                         en(2102) + "\n");
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    // One line break means one output line; a raw name would have brought a second.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

// A stream that takes nothing, like standard output into a pipe whose reader is gone.
class RefusingBuffer final : public std::streambuf {
protected:
    // No put area is ever set, so each single character ends up here and fails.
    int_type overflow(int_type) override { return traits_type::eof(); }
    // Strings are written in blocks and come through here; accepting none of the characters makes
    // the stream set its badbit. Flushing alone still succeeds, as sync() is not overridden, so a
    // run fails only if it has something to print.
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(RegisterCommand, AFailedWriteOfStandardOutputIsReportedOnce) {
    const std::string second = dir.write("in/cond2.csv", kExampleCut);
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    // Both files register and both paths fail to print, yet the message must come once and not
    // once per file.
    const Outcome r = runCommand({cutFile, second, calFile, ntbl}, {}, {}, &out);
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(countOf(r.err, "vorlix-register: cannot write to standard output"), 1u);
    EXPECT_EQ(readFile(destination), exampleOutput());  // every file is still registered
    EXPECT_EQ(readFile(ntbl + "/COND/STANDARD/ball/cond2.csv"), exampleOutput());

    // A new stream for each run: the badbit of the last one would stay set, and the failure would
    // then not come from the run under test.
    std::ostream help(&refusing);
    EXPECT_EQ(runCommand({"--help"}, {}, {}, &help).status, 6);
    // A file that failed says more than the output that did not arrive; a kept one less.
    std::ostream failing(&refusing);
    // Here the 3 of the missing file wins over the 6, so the rule of the highest status does not
    // extend to failed output.
    EXPECT_EQ(runCommand({"--yes", cutFile, dir.str("none.csv"), calFile, ntbl}, {}, {}, &failing).status, 3);
    std::ostream keeping(&refusing);
    // cond2 and cond1 are kept and print no path. The new cond3 is needed so that there is output
    // to lose; 6 then outranks the 1 of the kept files.
    EXPECT_EQ(runCommand({"--no", second, cutFile, dir.write("in/cond3.csv", kExampleCut), calFile, ntbl}, {},
                         {}, &keeping)
                  .status,
              6);
}

}  // namespace
}  // namespace vorlix::testing
