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
#include "catalogue/note_texts.h"
#include "catalogue/system_error_texts.h"
#include "failure_cases.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

// Every failure of the shared table: its exit status, and one diagnostic that
// names the file at fault (with its line) or the path the message is about,
// and the system's reason where there is one.
class CommandLineFailure : public ::testing::TestWithParam<FailureCase> {};

// The reason a failure of the file's own content gives, where it names what the file lacks.
std::string reason(const FailureCase& c) {
    // These three rows carry a reason written by the program itself, so they are picked by name.
    // The other rows fall through to the text of `systemError`, which is empty for 0.
    const std::string_view name = c.name;
    if (name == "UnknownToolType")
        return ": the tool type «endmill» is none of ball, radius, flat, cdrl, drill, tap, ream, boring, "
               "chamfer, tball, tradius, tflat, tdrill, ttap, tream, undercut, plunging";
    if (name == "NoToolTypeLine") return ": no TOOL_TYPE line: is this the right sheet?";
    if (name == "NoAcceptedCuttingRow")
        return ": no line gives a row of diameter, spindle speed and feed rate: is this the right sheet?";
    // The qualification is required: inside this function the overload for FailureCase hides the
    // one taking an int, and an unqualified call would not find it.
    return vorlix::testing::reason(c.systemError);
}

TEST_P(CommandLineFailure, ExitsWithTheStatusOfItsStageAndOneDiagnostic) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const GivenPaths p = c.setup(dir);
    // The "--" keeps a path that starts with a dash from being read as an option.
    const Outcome r = runCommand({"--", p.cutFile, p.calFile, p.ntblPath});
    EXPECT_EQ(r.status, c.exitStatus);
    EXPECT_EQ(r.out, "");
    const std::string subject = subjectPath(c.subject, p);
    const std::string where = c.line != 0       ? subject + ":" + std::to_string(c.line) + ": "
                              : subject.empty() ? ""
                                                : subject + ": ";
    // The notes of the file come first, each a warning about a line of that file.
    std::string diagnostic = r.err;
    // Strips leading lines until one is left. For "a\nb\n" the first newline is at 1 and 2 < 4, so
    // "a\n" goes; in "b\n" the newline is the last character and the loop ends. The final line is
    // therefore never taken for a warning, and a second diagnostic would fail the checks below.
    for (std::size_t end = diagnostic.find('\n'); end != std::string::npos && end + 1 < diagnostic.size();
         end = diagnostic.find('\n')) {
        const std::string line = diagnostic.substr(0, end + 1);
        // `rfind` with position 0 can only match at the start, so this is a prefix test. The
        // assertion is fatal because a stray line would make the remaining comparison meaningless.
        ASSERT_EQ(line.rfind("vorlix-register: " + subject + ":", 0), 0u) << line;
        ASSERT_NE(line.find(": warning: "), std::string::npos) << line;
        diagnostic.erase(0, end + 1);
    }
    // The whole rest is compared, final newline included, so extra text after the reason fails
    // too.
    EXPECT_EQ(diagnostic, "vorlix-register: " + where + "[" + std::to_string(c.message) + "] " +
                              en(c.message) + reason(c) + "\n");
    // Under -L:JPN the system's refusal is said in Japanese too.
    if (c.systemError != 0 && reason(c) == vorlix::testing::reason(c.systemError)) {
        // Only rows whose reason is the system's own text get here; the three with special reasons
        // are left out. The run repeats the same paths, so it relies on the first, failed run
        // having left the cause of the failure in place.
        const Outcome ja = runCommand({"-L:JPN", "--", p.cutFile, p.calFile, p.ntblPath});
        EXPECT_EQ(ja.status, c.exitStatus);
        EXPECT_TRUE(ja.err.ends_with(": " + systemErrorText(Language::Japanese, c.systemError) + "\n"))
            << ja.err;
    }
}

// The row's name becomes part of the test's name, so each must be unique and made of characters
// googletest accepts there.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineFailure, ::testing::ValuesIn(failureCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// Standard output holds nothing but the path, ready for a script to read; the completion message
// goes to standard error.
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
    // A std::string copy, so that the cases can append to the example and cut pieces out of it.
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
        // Both files are rewritten under the same names for each case, so nothing of the previous
        // case remains and `cutFile` and `calFile` still point at them.
        dir.write("in/cond1.csv", c.cut);
        dir.write("in/calc.csv", c.calc);
        // From the second case on the destination already exists, so --yes is needed to get past
        // the overwrite question. With -q the notes still appear, but neither the path nor the
        // completion message does.
        const Outcome r = run({"-q", "--yes", cutFile, calFile, ntbl});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");  // -q: not even the path
        EXPECT_TRUE(fs::is_regular_file(destination));
        // An exact match: one warning, and nothing before or after it.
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
    // The status tells the stages apart: 4 for the calculation file, 5 for the cutting-condition
    // file. Each reason counts one note, as each case adds a single odd row to an otherwise
    // accepted pair.
    const Case cases[] = {
        {"calculation file", kExampleCut, calcFile + "extra,1\n", 4,
         calFile + ":14: [2019] " + en(2019) + ": strict: 1 note"},
        {"cutting-condition file", std::string(kExampleCut) + "4.0, 10000, 1200\n", kExampleCalc, 5,
         cutFile + ":8: [2018] " + en(2018) + ": strict: 1 note"},
    };
    // A marker in place of a real condition file: if a strict run wrote anything here, the text
    // would change.
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("in/cond1.csv", c.cut);
        dir.write("in/calc.csv", c.calc);
        // With --yes the overwrite question cannot be what protects the old file; only the strict
        // failure can.
        const Outcome r = run({"--strict", "--yes", cutFile, calFile, ntbl});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        // Takes the last line. Starting at size - 2 skips the final newline: in "a\nb\n" the
        // search starts at 2, finds the newline at 1 and leaves "b\n". If there is just one line,
        // npos + 1 wraps to 0 and the whole text is kept.
        const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        EXPECT_EQ(last, "vorlix-register: " + c.diagnostic + "\n");
        EXPECT_EQ(readFile(destination), "kept");
        // The folder listing also shows that no second file, such as a partly written one, was
        // left beside the old one.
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
    // The listing says "would create", and the file must indeed not be there afterwards.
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
    // Each argument differs from an existing path by one blank or tab, so trimming it would make
    // the run succeed. The message number shows which argument was refused: 2004 cutting file,
    // 2007 calculation file, 2009 folder. A path with a tab is printed in the shell's $'...' form,
    // with the tab as \t, while plain blanks are printed as they are.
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
    // A refused run must not leave new folders behind either.
    EXPECT_FALSE(fs::exists(ntbl + "/COND/STANDARD"));
}

TEST_F(RegisterCommand, UsageErrors) {
    // Too few paths, with and without options; --yes together with --no; options that do not
    // exist; and "-qy", since short options cannot be joined. The names a, b and c need not exist,
    // because usage is judged before files are looked at.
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
        // The arguments in brackets label a failure, so that an empty list or an empty argument
        // can still be told apart.
        std::string joined;
        for (const std::string& a : args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Just the program name is checked here, as each kind of usage error has its own wording.
        EXPECT_EQ(r.err.rfind("vorlix-register: ", 0), 0u);
    }
    // Four paths are two cutting files now, not a usage error.
    EXPECT_EQ(run({"a", "b", "c", "d"}).status, 3);

    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: vorlix-register"), std::string::npos);
    EXPECT_EQ(run({"-h"}).out, help.out);
    // Each entry is the full first column of its line in the help, which is why short and long
    // spellings appear together. The blanks around it keep an option from matching inside a longer
    // word.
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
        // Option lines start either with two blanks and a dash or, when there is no short form,
        // with six blanks and the long name. Lines under 18 characters are skipped as well.
        if (line.size() < 18 || (line.rfind("  -", 0) != 0 && line.rfind("      --", 0) != 0)) continue;
        const std::size_t begin = line.find('-');
        // The column ends at the first double blank. In "  -y, --yes    text" the name begins at 2
        // and the double blank is at 11, so nine characters are taken: "-y, --yes". The single
        // blank after the comma does not end it.
        names.push_back(line.substr(begin, line.find("  ", begin) - begin));
    }
    return names;
}

// --help in Japanese under -L:JPN, TARNEX_LANG=JPN or a Japanese locale, from
// the same table of options as the English one.
TEST_F(RegisterCommand, HelpSpeaksTheLanguageOfTheRun) {
    const Outcome english = run({"--help"});
    // Environment is filled by position: TARNEX_LANG, whether standard input is a terminal, then
    // three locale values, with LC_ALL first and LANG last. Shorter lists elsewhere leave the
    // remaining ones at their defaults.
    const Environment japaneseLocale{std::nullopt, false, std::nullopt, std::nullopt, "ja_JP.UTF-8"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Environment env;
        bool japanese;
    };
    // The cases fix the order of precedence: the -L option beats TARNEX_LANG, which beats the
    // locale, and within the locale LC_ALL beats LANG. The option also works when it comes after
    // --help.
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
        // The option names are not translated, so both languages must list the same ones in the
        // same order; just the descriptions may differ.
        EXPECT_EQ(optionNames(r.out), optionNames(english.out));
        // Every exit status must appear as a full line with its meaning in the language of the
        // run.
        for (const cli::ExitStatusMeaning& row : cli::exitStatuses())
            EXPECT_NE(r.out.find("\n  " + std::to_string(row.status) + "  " +
                                 std::string(c.japanese ? row.japanese : row.meaning) + "\n"),
                      std::string::npos);
    }
    // Without this count, two empty lists would compare equal above and prove nothing. It has to
    // be changed whenever an option line is added or removed.
    EXPECT_EQ(optionNames(english.out).size(), 12u);
}

// A shell in a Japanese locale gets Japanese without -L:JPN; TARNEX_LANG still decides first.
TEST_F(RegisterCommand, MessagesFollowTheLocaleUnlessTarnexLangSays) {
    // This first run creates the destination, which the second run depends on for its replacement
    // messages.
    const Outcome japanese =
        run({cutFile, calFile, ntbl}, {std::nullopt, false, std::nullopt, "ja_JP.UTF-8"});
    EXPECT_EQ(japanese.err, kRegistered);
    // The same Japanese locale, now with TARNEX_LANG set to ENG. The file exists by now, so --yes
    // is required, and the destination and the replacement are reported before the completion.
    const Outcome english =
        run({"--yes", cutFile, calFile, ntbl}, {"ENG", false, std::nullopt, "ja_JP.UTF-8"});
    EXPECT_EQ(english.err, "vorlix-register: Destination: " + destination + "\nvorlix-register: " +
                               destination + ": the existing condition file was replaced\n" +
                               "vorlix-register: [2102] The condition file was registered.\n");
}

// '-' would be a cutting file without a name, or the calculation file read
// from the input that answers the questions: refused, with the reason.
TEST_F(RegisterCommand, StandardInputIsRefusedWithItsReason) {
    // The two refusals have different reasons, so the text shows which role the program gave to
    // the dash.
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
    // The role follows from the position: the last path is the folder, the one before it the
    // calculation file, and those before that are cutting files. So a dash in second place is the
    // calculation file among three paths but a cutting file among four. It is still refused after
    // "--", where it cannot be an option.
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
        // Standard input holds a usable cutting file, so the refusal is due to the argument itself
        // and not to empty input.
        const Outcome r = run(c.args, {std::nullopt, false}, kExampleCut);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "vorlix-register: " + c.reason + "\nTry 'vorlix-register --help' for more information.\n");
    }
    EXPECT_FALSE(fs::exists(ntbl + "/COND/STANDARD"));

    // A file named - is reached by another spelling of its path.
    dir.write("in/-", kExampleCut);
    // Only an argument that is exactly "-" is refused; with a folder in front it is an ordinary
    // path, and the condition file is then named "-" too.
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
    // The expected texts show when each part appears. The line number is given just for the open
    // quote, where one line is at fault; a calculation file rejected as a whole gets the path
    // alone. The system's reason follows when a path could not be used, and is in Japanese under
    // -L:JPN. For a folder without COND the diagnostic names the missing subfolder, not the
    // argument.
    const Case cases[] = {
        {"missing cutting file",
         {"-L:JPN", none, calFile, ntbl},
         3,
         "vorlix-register: " + none +
             ": [2004] 指定された切削条件ファイルは存在しません。 "
             "存在するファイルを指示してください。: ファイルまたはフォルダがありません\n"},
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
        // Comparing the complete stream also rules out a second diagnostic after the first
        // failure.
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(RegisterCommand, OverwriteQuestionByOptionTerminalOrDefault) {
    // The word "old" shows at each step below whether the file was touched.
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    // Before the question or the replacement, the file by its full path.
    const std::string told = "vorlix-register: 登録先: " + destination + "\n";
    // Asked on the terminal: text 2201 of the set, then [y/N] on the same line.
    const std::string prompt =
        told +
        "vorlix-register: cond1.csv: [2201] 登録先のフォルダには既に\"cond1.csv\"ファイルが存在します。 "
        "現在のファイルに上書きしますか？ [y/N] ";
    // What became of the old file, with the file it concerns.
    const std::string kept = "vorlix-register: " + destination +
                             ": 既存の加工条件ファイルをそのまま残しました（置き換えていません）。\n";
    // Unlike a kept file, a replaced one is followed by the completion message, so the checks
    // below add `kRegistered` to this text but not to `kept`.
    const std::string replaced =
        "vorlix-register: " + destination + ": 既存の加工条件ファイルを置き換えました。\n";

    // No terminal means no question: the prompt is absent, the file is kept and the status is 1,
    // which sets this outcome apart from both success and the failures.
    Outcome r = run({"-L:JPN", cutFile, calFile, ntbl});  // not a terminal: no
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kept);
    EXPECT_EQ(readFile(destination), "old");

    for (const char* no : {"--no", "-n"}) {
        SCOPED_TRACE(no);
        // There is a terminal, and a "y" is waiting, yet --no decides without asking, so the
        // prompt must not appear.
        r = run({no, "-L:JPN", cutFile, calFile, ntbl}, {std::nullopt, true}, "y\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kept);
    }

    r = run({"-L:JPN", cutFile, calFile, ntbl}, {std::nullopt, true}, "n\n");
    EXPECT_EQ(r.status, 1);
    // The prompt ends without a newline and `kept` follows directly, because the newline that ends
    // the answer belongs to the input and never reaches standard error.
    EXPECT_EQ(r.err, prompt + kept);
    EXPECT_EQ(readFile(destination), "old");

    // The end of input instead of an answer: no, and the next line starts afresh.
    r = run({"-L:JPN", cutFile, calFile, ntbl}, {std::nullopt, true}, "");
    EXPECT_EQ(r.status, 1);
    // Here no answer supplied a newline, so the program writes one itself; otherwise the next
    // message would continue the prompt's line.
    EXPECT_EQ(r.err, prompt + "\n" + kept);

    r = run({"-L:JPN", cutFile, calFile, ntbl}, {std::nullopt, true}, "yes\n");
    EXPECT_EQ(r.status, 0);
    // The full word "yes" is accepted, and the order is fixed: question, replacement, completion.
    EXPECT_EQ(r.err, prompt + replaced + kRegistered);
    EXPECT_NE(readFile(destination), "old");

    for (const char* yes : {"--yes", "-y"}) {
        SCOPED_TRACE(yes);
        // The step before replaced the file, so the marker is put back for each spelling; without
        // that the last check of the loop would pass on an earlier run's result.
        dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
        // The option stands between two paths, which shows that options need not come first. The
        // destination is announced although no question is asked.
        r = run({cutFile, yes, calFile, ntbl}, {"JPN", false});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, told + replaced + kRegistered);  // TARNEX_LANG chose Japanese
        EXPECT_NE(readFile(destination), "old");
    }

    // The English set's 2201 is "": the name on the line says which file.
    r = run({cutFile, calFile, ntbl}, {std::nullopt, true}, "n\n");
    // The file exists again after the --yes runs, so the question comes up. As above, the answer's
    // newline is not echoed, and the kept message follows the prompt on the same line.
    EXPECT_EQ(r.err, "vorlix-register: Destination: " + destination +
                         "\nvorlix-register: cond1.csv: [2201] " + enQuestion("cond1.csv") +
                         " [y/N] vorlix-register: " + destination +
                         ": the existing condition file was kept (not replaced)\n");
}

TEST_F(RegisterCommand, PathsAfterDoubleDashMayStartWithADash) {
    // The working directory belongs to the whole process and is shared with the other tests, so it
    // is saved here and must be put back.
    const fs::path saved = fs::current_path();
    fs::current_path(dir.str("in"));
    fs::rename("cond1.csv", "-cond1.csv");
    // Without "--" the first path would be read as an option and refused with status 2, as "-x" is
    // in the usage test. The relative names are resolved in the folder entered above.
    const Outcome r = run({"--", "-cond1.csv", "calc.csv", ntbl});
    // Restored before the checks, so that a failing check cannot leave later tests in a folder
    // that may be gone by then.
    fs::current_path(saved);
    EXPECT_EQ(r.status, 0);
    // The leading dash is kept in the name of the registered file.
    EXPECT_EQ(r.out, ntbl + "/COND/STANDARD/ball/-cond1.csv\n");
}

}  // namespace
}  // namespace vorlix::testing
