// SPDX-License-Identifier: MIT
#include "gio_desktop.h"

namespace vorlix {
namespace {

// Checks which program the launcher picks for a file, how it starts it, and how it moves on when a
// program fails. A test builds a private desktop in a scratch folder, then makes its GLib calls
// inside a forked child, because GLib reads the desktop settings once per process. The child
// answers with one string, which the parent compares along with the exit status and the text on
// stderr. Files in the scratch folder link the test with the started programs: "args" shows what
// arrived, "release" lets the recording editor end, and "done" proves that it did. Tables of rows
// supply the associations and the expected results.
struct ChooseCase {
    const char* name;
    const char* mimeApps;
    const char* file;  // created with `content` unless `content` is null
    const char* content;
    // A std::string, unlike the other fields, because the rows that end at the built-in editor
    // join their text at run time.
    std::string expected;

    // GoogleTest finds this by argument-dependent lookup and prints the row's name in messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const ChooseCase& row, std::ostream* out) { *out << row.name; }
};

constexpr const char* kTable = "a,b\n1,2\n";
// Plain text that the rows store under names other than .csv, so a text/csv association must not
// catch it.
constexpr const char* kGCode = "G01 X10.0 Y20.0 F300\n";

class ChooseEditor : public ::testing::TestWithParam<ChooseCase> {};

// Only choose() runs here, so no program is started. The answer is "entry <id>" for a desktop
// entry or "editor <program>" for the fixed editor.
TEST_P(ChooseEditor, FollowsTheOrderOfChoice) {
    const ChooseCase& c = GetParam();
    Desktop desktop;
    const std::string editor = desktop.addRecordingEditor("vorlix-test-editor");
    // The entries share one program, so only the id tells which was chosen. They declare no MIME
    // types of their own, so an association can come only from the row's mimeapps.list text.
    desktop.addApplication("vorlix-csv.desktop", editor);
    desktop.addApplication("vorlix-text.desktop", editor);
    desktop.addApplication("vorlix-xml.desktop", editor);
    // Nothing creates this path. GLib does not load an entry whose Exec program cannot be found,
    // so an association with it counts for nothing.
    desktop.addApplication("vorlix-broken.desktop", desktop.dir().str("bin/not-installed"));
    desktop.setMimeApps(c.mimeApps);
    // With null content only the path is formed and no file exists, which leaves the name as the
    // sole hint to the type.
    const std::string file =
        c.content != nullptr ? desktop.dir().write(c.file, c.content) : desktop.dir().str(c.file);

    const ChildOutcome outcome = inChild(desktop, [&] { return describe(GioEditorLauncher().choose(file)); });

    EXPECT_EQ(outcome.report, c.expected);
    // This is the raw waitpid status, so 0 means a normal exit with code 0. An exception in the
    // body gives exit code 1, which shows here as 256 on Linux.
    EXPECT_EQ(outcome.status, 0) << outcome.stderrText;
}

const std::string kBuildEditor = std::string("editor ") + VORLIX_DEFAULT_EDITOR;

// The lambda turns the row's name into the last part of the test's name, as in
// Associations/ChooseEditor.FollowsTheOrderOfChoice/NothingAssociated. Names must therefore be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Associations, ChooseEditor,
    ::testing::Values(
        ChooseCase{"OwnTypeComesFirst",
                   "[Default Applications]\ntext/csv=vorlix-csv.desktop\ntext/plain=vorlix-text.desktop\n",
                   "table.csv", kTable, "entry vorlix-csv.desktop"},
        ChooseCase{"AddedAssociationCounts",
                   "[Added Associations]\ntext/csv=vorlix-csv.desktop;\n"
                   "[Default Applications]\ntext/plain=vorlix-text.desktop\n",
                   "table.csv", kTable, "entry vorlix-csv.desktop"},
        ChooseCase{"UnrelatedTypeFallsBackToText",
                   "[Default Applications]\ntext/csv=vorlix-csv.desktop\ntext/plain=vorlix-text.desktop\n",
                   "part.nc", kGCode, "entry vorlix-text.desktop"},
        ChooseCase{
            "ContentDecidesWithoutExtension",
            "[Default Applications]\napplication/xml=vorlix-xml.desktop\ntext/plain=vorlix-text.desktop\n",
            "settings", "<?xml version=\"1.0\"?>\n<conditions/>\n", "entry vorlix-xml.desktop"},
        ChooseCase{"NameDecidesForMissingFile",
                   "[Default Applications]\ntext/csv=vorlix-csv.desktop\ntext/plain=vorlix-text.desktop\n",
                   "gone.csv", nullptr, "entry vorlix-csv.desktop"},
        ChooseCase{"UninstalledProgramIsNoAssociation",
                   "[Default Applications]\ntext/csv=vorlix-broken.desktop\ntext/plain=vorlix-text.desktop\n",
                   "table.csv", kTable, "entry vorlix-text.desktop"},
        ChooseCase{"NothingAssociated", "", "table.csv", kTable, kBuildEditor},
        ChooseCase{"TextProgramUninstalled", "[Default Applications]\ntext/plain=vorlix-broken.desktop\n",
                   "notes.txt", kGCode, kBuildEditor}),
    [](const ::testing::TestParamInfo<ChooseCase>& row) { return std::string(row.param.name); });

// There is no field for an expected result: both routes have to pass the very same checks.
struct LaunchCase {
    const char* name;
    const char* mimeApps;

    friend void PrintTo(const LaunchCase& row, std::ostream* out) { *out << row.name; }
};

class LaunchEditor : public ::testing::TestWithParam<LaunchCase> {};

// The file reaches the program as one argument, our descriptors stay with
// us, launch() returns while the program runs, the program counts as started
// while it keeps running, and it is reaped once it ends: no zombie is left.
TEST_P(LaunchEditor, StartsProgramDetachedWithFileAsOneArgument) {
    // The desktop entry and the fixed editor lead to the same recording script, so the checks
    // below do not depend on the route taken.
    Desktop desktop;
    desktop.addApplication("vorlix-editor.desktop", desktop.addRecordingEditor("vorlix-test-editor"));
    desktop.setMimeApps(GetParam().mimeApps);
    // Spaces, quotes, a dollar sign and non-ASCII letters would show up splitting or expansion by
    // a shell. The path is normalised because it is later compared as text with the argument the
    // program recorded.
    const std::string file =
        fs::path(desktop.dir().write("作業 フォルダ/切削 条件 $HOME 'x' \"y\".csv", kTable))
            .lexically_normal()
            .string();

    const ChildOutcome outcome = inChild(desktop, [&] {
        // dup2 leaves close-on-exec off on the new descriptor, so 57 would leak into the program
        // unless the launcher prevents it. The script would then add a line to "args" and the
        // exact comparison below would fail.
        const int held = ::open("/dev/null", O_RDONLY);
        if (held < 0 || ::dup2(held, 57) != 57) return std::string("no descriptor 57");
        // The bare name is found through PATH, where enter() puts the scratch "bin" first. The
        // recording editor is still running after 300 ms, so it counts as started.
        GioEditorLauncher launcher("vorlix-test-editor", std::chrono::milliseconds(300));
        std::string report = launchAndWait(launcher, file);
        // The script writes "done" only after "release" appears or after 400 naps of 0.05 s, about
        // 20 s. Finding it here means that launching lasted until the program's end.
        if (fs::exists(desktop.dir().path() / "run" / "done")) report += ", launch() waited for the program";
        if (!appears(desktop.dir().path() / "run" / "args")) report += ", the program did not run";
        // Must come before childrenReaped(), which gives up after about 10 s, while an unreleased
        // script can stay for about 20 s.
        desktop.dir().write("run/release", "");
        return report + (childrenReaped() ? ", no child" : ", a child is left");
    });

    // An exact match proves a single argument, unchanged, and no line about an inherited
    // descriptor.
    EXPECT_EQ(readFile(desktop.dir().str("run/args")), "<" + file + ">\n");
    EXPECT_TRUE(appears(desktop.dir().path() / "run" / "done"));
    EXPECT_EQ(outcome.report, "started, no child");
    // A successful start must log nothing.
    EXPECT_EQ(outcome.stderrText, "");
    EXPECT_EQ(outcome.status, 0);
}

// The empty mimeapps.list of the second row leaves no desktop entry to choose, so the launcher has
// to fall back to its fixed editor.
INSTANTIATE_TEST_SUITE_P(
    Routes, LaunchEditor,
    ::testing::Values(LaunchCase{"AssociatedApplication",
                                 "[Default Applications]\ntext/csv=vorlix-editor.desktop\n"},
                      LaunchCase{"DefaultEditorFromPath", ""}),
    [](const ::testing::TestParamInfo<LaunchCase>& row) { return std::string(row.param.name); });

// With no application registered and a fixed editor that does not exist, the chain has one
// candidate and it cannot be started.
TEST(LaunchEditor, FailureIsOneLineOnStderr) {
    Desktop desktop;
    const std::string file = desktop.dir().write("table.csv", kTable);

    // The main context is not run here, so the callback must fire inside launch() itself. An
    // outcome delivered later would read "no outcome yet".
    const ChildOutcome outcome = inChild(desktop, [&] {
        GioEditorLauncher launcher("vorlix-not-installed-editor");
        std::optional<bool> started;
        // Nothing to wait for: at once.
        launcher.launch(file, [&](const LaunchReport& r) { started = r.started; });
        return std::string(!started ? "no outcome yet" : *started ? "started" : "refused");
    });

    EXPECT_EQ(outcome.report, "refused");
    EXPECT_EQ(std::count(outcome.stderrText.begin(), outcome.stderrText.end(), '\n'), 1)
        << outcome.stderrText;
    // The line has to name the file that could not be opened.
    EXPECT_NE(outcome.stderrText.find(file), std::string::npos) << outcome.stderrText;
    EXPECT_EQ(outcome.status, 0);
}

// GLib 2.74 loses a list node when it finds no terminal for a Terminal=true
// entry (launched_uris on that error path of gdesktopappinfo.c): the leak
// checker is told to overlook what is allocated meanwhile. The other rows
// check the same code of ours with it watching.
#ifdef VORLIX_LEAK_CHECKED
class GlibLeakOverlooked {
public:
    // Disabling and enabling must be paired, so both the constructor and the destructor act only
    // when `active` is set.
    explicit GlibLeakOverlooked(bool active) : active_(active) {
        if (active_) __lsan_disable();
    }
    ~GlibLeakOverlooked() {
        if (active_) __lsan_enable();
    }
    // A copy would enable the checker a second time without a matching disable.
    GlibLeakOverlooked(const GlibLeakOverlooked&) = delete;
    GlibLeakOverlooked& operator=(const GlibLeakOverlooked&) = delete;

private:
    bool active_;
};
#else
// Same name and constructor for builds without the leak checker, so the test body needs no
// conditional code.
struct GlibLeakOverlooked {
    explicit GlibLeakOverlooked(bool) {}
};
#endif

// A program that does not start, or ends with a failure at once, hands over
// to the next one of the chain: the file's own application, the one for
// plain text, the fixed editor.
struct ChainCase {
    const char* name;
    const char* mimeApps;
    const char* defaultEditor;
    bool spawnFails;          // GLib cannot spawn any desktop entry
    bool started;             // launch() says a program started
    int failures;             // lines on stderr, one per program that did not start
    const char* candidates;   // what candidates() lists
    // Follows `started` unless a row overrides it. The forwarding program does: it counts as
    // started, yet exits without writing "args".
    bool recorded = started;  // the program that started is the recording editor
    // Rows are filled by position, so one that sets this must also spell out `recorded`.
    int graceMs = 300;        // long where a program has to fail within it

    friend void PrintTo(const ChainCase& row, std::ostream* out) { *out << row.name; }
};

class LaunchChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(LaunchChain, TriesTheNextProgramWhenOneDoesNotStart) {
    const ChainCase& c = GetParam();
    Desktop desktop;
    // Has to precede inChild(), since enter() reads the flag in the child. A terminal emulator
    // found on the machine's PATH would let the Terminal=true entry start.
    desktop.isolatePath();
    const std::string editor = desktop.addRecordingEditor("vorlix-test-editor");
    desktop.addApplication("vorlix-csv.desktop", editor);
    desktop.addApplication("vorlix-text.desktop", editor);
    // Not installed means the entry is not even a candidate, so it adds no failure line. The
    // broken programs below do exist and are executable, so they are listed and fail only when
    // run.
    desktop.addApplication("vorlix-uninstalled.desktop", desktop.dir().str("bin/not-installed"));
    // A terminal editor such as vim.desktop, and no terminal emulator to run it in.
    desktop.addApplication("vorlix-vim.desktop", editor, "Terminal=true\n");
    desktop.addUnstartable("vorlix-broken-editor");
    desktop.addApplication("vorlix-no-interpreter.desktop", desktop.addUnstartable("vorlix-broken-entry"));
    desktop.addApplication("vorlix-exit3.desktop", desktop.addEnding("vorlix-exit3", "exit 3"));
    // Used by its bare name as the fixed editor, hence no desktop entry.
    desktop.addEnding("vorlix-exit3-editor", "exit 3");
    desktop.addApplication("vorlix-killed.desktop", desktop.addEnding("vorlix-killed", "kill -9 $$"));
    // A program that hands the file to its running copy and ends.
    desktop.addApplication("vorlix-forwards.desktop", desktop.addEnding("vorlix-forwards", "exit 0"));
    desktop.setMimeApps(c.mimeApps);
    const std::string file = desktop.dir().write("in/cut.csv", kTable);

    const ChildOutcome outcome = inChild(desktop, [&] {
        // GLib spawns every entry through this helper; one that is missing fails them all.
        if (c.spawnFails) ::setenv("GIO_LAUNCH_DESKTOP", desktop.dir().str("no-such-helper").c_str(), 1);
        // A program that fails within this time passes the file on to the next candidate, while
        // one that runs longer or exits with 0 counts as started.
        GioEditorLauncher launcher(c.defaultEditor, std::chrono::milliseconds(c.graceMs));
        std::string report;
        // Listed before anything is launched, so the report holds the whole chain, including
        // candidates that are never tried.
        for (const EditorChoice& choice : launcher.candidates(file)) report += describe(choice) + "; ";
        const bool terminalEntry = report.find("vorlix-vim.desktop") != std::string::npos;
        // A named object, so it stays in force until launchAndWait() in the return statement has
        // finished.
        const GlibLeakOverlooked glibLeak(terminalEntry);
        std::string reasons;
        // `reasons` is passed to the last + by reference, so its text is read after
        // launchAndWait() has filled it.
        return report + launchAndWait(launcher, file, &reasons) + "|" + reasons;
    });

    // The report reads "<candidates><outcome>|<reasons>". Without a bar, as after an exception,
    // npos + 1 wraps to 0 and both parts become the whole report, so the message appears in the
    // failed comparison.
    const std::size_t bar = outcome.report.find('|');
    const std::string reasons = outcome.report.substr(std::min(bar + 1, outcome.report.size()));
    EXPECT_EQ(outcome.report.substr(0, bar),
              std::string(c.candidates) + (c.started ? "started" : "none started"));
    EXPECT_EQ(std::count(outcome.stderrText.begin(), outcome.stderrText.end(), '\n'), c.failures)
        << outcome.stderrText;
    // The window is told what the log says, one line per program that did not start.
    EXPECT_EQ(std::count(reasons.begin(), reasons.end(), '\n'), c.failures) << reasons;
    const std::string name = c.name;
    // The exact text is checked for two rows only. The others compare `reasons` with itself and
    // rely on the count above.
    EXPECT_EQ(reasons, name == "OwnProgramKilled"             ? "vorlix-killed.desktop=signal:9\n"
                       : name == "OwnProgramExitsWithStatus3" ? "vorlix-exit3.desktop=status:3\n"
                                                              : reasons);
    if (c.recorded) {
        // The launching child has already exited here, so the recording editor has outlived it and
        // is released from the parent.
        ASSERT_TRUE(appears(desktop.dir().path() / "run" / "args")) << outcome.stderrText;
        EXPECT_EQ(readFile(desktop.dir().str("run/args")), "<" + file + ">\n");
        desktop.dir().write("run/release", "");
        EXPECT_TRUE(appears(desktop.dir().path() / "run" / "done"));
    } else {
        // No wait is needed: in these rows no candidate that was tried runs the recording editor.
        EXPECT_FALSE(fs::exists(desktop.dir().path() / "run" / "args"));
    }
    EXPECT_EQ(outcome.status, 0);
}

constexpr const char* kBothEntries =
    "[Default Applications]\ntext/csv=vorlix-csv.desktop\ntext/plain=vorlix-text.desktop\n";

// Candidates behind the one that starts must stay untouched. A fixed editor that cannot run
// reveals this: in OwnApplicationStarts, trying it would raise the failure count from 0 to 1. In
// EntriesFailToSpawn both entries fail, giving 2 lines, and the fixed editor starts because it
// does not go through the missing helper. NothingStarts differs only in its broken fixed editor,
// which makes 3 lines and no start.
INSTANTIATE_TEST_SUITE_P(
    Chains, LaunchChain,
    ::testing::Values(
        ChainCase{"OwnApplicationStarts", kBothEntries, "vorlix-broken-editor", false, true, 0,
                  "entry vorlix-csv.desktop; entry vorlix-text.desktop; editor vorlix-broken-editor; "},
        ChainCase{
            "OwnProgramNotInstalled",
            "[Default Applications]\ntext/csv=vorlix-uninstalled.desktop\ntext/plain=vorlix-text.desktop\n",
            "vorlix-broken-editor", false, true, 0,
            "entry vorlix-text.desktop; editor vorlix-broken-editor; "},
        ChainCase{"TerminalEditorWithoutTerminal", "[Default Applications]\ntext/plain=vorlix-vim.desktop\n",
                  "vorlix-test-editor", false, true, 1,
                  "entry vorlix-vim.desktop; editor vorlix-test-editor; "},
        ChainCase{"TerminalEditorAfterTheOwnOne",
                  "[Default Applications]\ntext/csv=vorlix-vim.desktop\ntext/plain=vorlix-text.desktop\n",
                  "vorlix-broken-editor", false, true, 1,
                  "entry vorlix-vim.desktop; entry vorlix-text.desktop; editor vorlix-broken-editor; "},
        ChainCase{"EntriesFailToSpawn", kBothEntries, "vorlix-test-editor", true, true, 2,
                  "entry vorlix-csv.desktop; entry vorlix-text.desktop; editor vorlix-test-editor; "},
        ChainCase{"NothingStarts", kBothEntries, "vorlix-broken-editor", true, false, 3,
                  "entry vorlix-csv.desktop; entry vorlix-text.desktop; editor vorlix-broken-editor; "},
        ChainCase{"TerminalEditorAndNoFixedEditor", "[Default Applications]\ntext/plain=vorlix-vim.desktop\n",
                  "vorlix-not-installed-editor", false, false, 2,
                  "entry vorlix-vim.desktop; editor vorlix-not-installed-editor; "},
        ChainCase{
            "OwnProgramLacksItsInterpreter",
            "[Default Applications]\ntext/csv=vorlix-no-interpreter.desktop\n"
            "text/plain=vorlix-text.desktop\n",
            "vorlix-broken-editor", false, true, 1,
            "entry vorlix-no-interpreter.desktop; entry vorlix-text.desktop; editor vorlix-broken-editor; ",
            true, 2000},
        ChainCase{"OwnProgramExitsWithStatus3",
                  "[Default Applications]\ntext/csv=vorlix-exit3.desktop\ntext/plain=vorlix-text.desktop\n",
                  "vorlix-broken-editor", false, true, 1,
                  "entry vorlix-exit3.desktop; entry vorlix-text.desktop; editor vorlix-broken-editor; ",
                  true, 2000},
        ChainCase{"OwnProgramKilled",
                  "[Default Applications]\ntext/csv=vorlix-killed.desktop\ntext/plain=vorlix-text.desktop\n",
                  "vorlix-broken-editor", false, true, 1,
                  "entry vorlix-killed.desktop; entry vorlix-text.desktop; editor vorlix-broken-editor; ",
                  true, 2000},
        ChainCase{"FixedEditorExitsWithStatus3", "", "vorlix-exit3-editor", false, false, 1,
                  "editor vorlix-exit3-editor; ", false, 2000},
        ChainCase{
            "EveryProgramFailsAtOnce",
            "[Default Applications]\ntext/csv=vorlix-no-interpreter.desktop\n"
            "text/plain=vorlix-exit3.desktop\n",
            "vorlix-exit3-editor", false, false, 3,
            "entry vorlix-no-interpreter.desktop; entry vorlix-exit3.desktop; editor vorlix-exit3-editor; ",
            false, 2000},
        ChainCase{
            "ProgramThatForwardsAndEndsWell",
            "[Default Applications]\ntext/csv=vorlix-forwards.desktop\ntext/plain=vorlix-text.desktop\n",
            "vorlix-broken-editor", false, true, 0,
            "entry vorlix-forwards.desktop; entry vorlix-text.desktop; editor vorlix-broken-editor; ", false,
            2000}),
    [](const ::testing::TestParamInfo<ChainCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vorlix
