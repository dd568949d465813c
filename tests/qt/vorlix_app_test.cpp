// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "instance_channel.h"
#include "main_dialog.h"
#include "modal_answer.h"
#include "platform/instance_lock.h"
#include "qt_text.h"
#include "recording_launcher.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "version.h"
#include "vorlix_app.h"

namespace vorlix::testing {
namespace {

// Drives the application in this process and as a child process, and checks the windows it shows,
// the text it prints and its exit status. The in-process cases keep one order: the environment is
// set through scoped objects, a handler is queued with whenModalShows, and then run() is called,
// which comes back once the handler has rejected the modal. The single-instance cases work on the
// lock at InstanceLock::defaultPath() and the socket at raiseSocketPath(), which are shared by the
// copies of one user. The cases without a display start VORLIX_PROGRAM with a prepared environment
// and compare its output exactly.
struct LanguageCase {
    const char* name;
    std::vector<std::string> arguments;
    // Handed to ScopedEnv as it is; nullopt marks a row in which the environment names no
    // language.
    std::optional<std::string> tarnexLang;
    const char* title;
    const char* yesButton;  // Qt's own text for the Yes button in that language
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; without it a failure would print the raw bytes of the row.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class AppLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(AppLanguage, ComesFromTheArgumentsElseTheEnvironment) {
    const LanguageCase& c = GetParam();
    ScopedEnv env("TARNEX_LANG", c.tarnexLang);
    RecordingLauncher launcher;
    CVorlixApp app(launcher);
    QString title, yes;
    // Queued before run(), because run() does not return while the dialog is open.
    whenModalShows([&](QWidget* modal) {
        title = modal->windowTitle();
        // Looked up while the dialog is up, when the language chosen by run() is in force. The
        // context is Qt's own, so this covers Qt's translation besides the program's title.
        yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
        EXPECT_NE(qobject_cast<MainDialog*>(modal), nullptr);
        // Ends the dialog; run() would otherwise wait for a person.
        qobject_cast<QDialog*>(modal)->reject();
    });
    EXPECT_EQ(app.run(c.arguments), 0);
    EXPECT_EQ(toUtf8(title), c.title);
    EXPECT_EQ(toUtf8(yes), c.yesButton);
}

// The rows fix the precedence: -L:ENG beats JPN in the environment, while the unknown -L:FOO
// counts as no option, so JPN from the environment still applies. The lower-case jpn is accepted
// too. The row names become part of the test names, so they must be unique and hold no spaces or
// dashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppLanguage,
    ::testing::Values(
        LanguageCase{"NothingGivenIsEnglish", {}, std::nullopt, "Vorlix", "&Yes"},
        LanguageCase{"OptionJapanese", {"-L:JPN"}, std::nullopt, "加工条件登録ツール", "はい(&Y)"},
        LanguageCase{"AmongToolkitOptions",
                     {"-style", "fusion", "-L:JPN", "-platform", "offscreen"},
                     std::nullopt,
                     "加工条件登録ツール",
                     "はい(&Y)"},
        LanguageCase{"EnvironmentJapanese", {}, "jpn", "加工条件登録ツール", "はい(&Y)"},
        LanguageCase{"OptionWinsOverEnvironment", {"-L:ENG"}, "JPN", "Vorlix", "&Yes"},
        LanguageCase{"UnknownOptionFallsBack", {"-L:FOO"}, "JPN", "加工条件登録ツール", "はい(&Y)"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AppSingleInstance, SecondCopyShowsNotice2000InTheLocaleLanguageAndEnds) {
    const std::optional<std::string> lockPath = InstanceLock::defaultPath();
    // The next line dereferences the path, so a machine without a lock folder has to stop here.
    ASSERT_TRUE(lockPath.has_value());
    // The guard is per open file: a second open in this process stands for another copy.
    InstanceLock first(*lockPath);
    // With the lock already held by another process the rest would prove nothing about this copy.
    ASSERT_EQ(first.state(), InstanceLock::State::Acquired);
    // The locale says Japanese while both the option and TARNEX_LANG say English, so Japanese text
    // in the box can come from the locale alone.
    ScopedEnv lcAll("LC_ALL", "ja_JP.UTF-8");
    ScopedEnv tarnex("TARNEX_LANG", "ENG");

    RecordingLauncher launcher;
    CVorlixApp app(launcher);
    QString title, text;
    bool dialogShown = false;
    // Accepts whichever modal comes and records what it was, so a main dialog opened by mistake is
    // closed and reported instead of hanging the test.
    whenModalShows([&](QWidget* modal) {
        dialogShown = qobject_cast<MainDialog*>(modal) != nullptr;
        title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) text = box->text();
        qobject_cast<QDialog*>(modal)->reject();
    });
    // Being the second copy is not an error: the status is 0, as after a normal run.
    EXPECT_EQ(app.run({"-L:ENG"}), 0);
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(title, QApplication::applicationName());
    EXPECT_EQ(toUtf8(text), "既に起動されています。\nこのアプリケーションは多重起動できません。");
}

TEST(AppSingleInstance, SecondCopyBringsTheRunningWindowToTheFront) {
    InstanceLock first(InstanceLock::defaultPath().value_or(""));
    ASSERT_EQ(first.state(), InstanceLock::State::Acquired);
    // Not shown here, so its being visible at the end is the work of the server.
    QWidget running;
    RaiseServer server(toQString(raiseSocketPath().value_or("")), running);
    ASSERT_TRUE(server.isListening());
    // Has to exist before the second copy runs, since a spy counts just the signals sent after it
    // was made.
    QSignalSpy raised(&server, &RaiseServer::raised);

    RecordingLauncher launcher;
    CVorlixApp second(launcher);
    bool notice = false;
    whenModalShows([&](QWidget* modal) {
        notice = qobject_cast<QMessageBox*>(modal) != nullptr;
        qobject_cast<QDialog*>(modal)->reject();
    });
    EXPECT_EQ(second.run({}), 0);
    EXPECT_TRUE(notice);
    // The server lives in this thread and may already have been served by the event loop of the
    // notice. wait() reports new signals only, so the count is looked at first; otherwise an early
    // signal would cost five seconds and fail.
    EXPECT_TRUE(raised.count() == 1 || raised.wait(5000));
    EXPECT_TRUE(running.isVisible());
}

TEST(AppSingleInstance, RunningCopyListensBesideItsLock) {
    RecordingLauncher launcher;
    CVorlixApp app(launcher);
    bool delivered = false;
    whenModalShows([&](QWidget* modal) {
        // Asked from inside the modal, while run() is still active and its copy is the running
        // one.
        delivered = askToRaise(toQString(raiseSocketPath().value_or("")));
        qobject_cast<QDialog*>(modal)->reject();
    });
    EXPECT_EQ(app.run({}), 0);
    EXPECT_TRUE(delivered);
}

// Without any folder for the lock the program says so once and runs, in the
// language it was asked for.
TEST(AppSingleInstance, WithoutALockFolderSaysSoAndRunsUnguarded) {
    TempDir dir;
    const std::string shared = dir.mkdir("run");
    // The mode is set explicitly because the umask could narrow it. Readable by others, the folder
    // is not accepted for the lock, and the run is expected to go on unguarded.
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    ScopedEnv runtime("XDG_RUNTIME_DIR", shared);
    ScopedEnv state("XDG_STATE_HOME", std::nullopt);
    // A regular file as HOME: no folder can be made below it, which closes that way to a lock path
    // too.
    ScopedEnv home("HOME", dir.write("home", "a file, not a folder"));
    // The history would fall back to the password database's home, the real one.
    ScopedEnv history("VORLIX_HISTORY_VERSIONS", "0");
    // Runs the same start once without arguments and once with -L:JPN; the message on standard
    // error has to follow the language.
    for (const auto& [args, language] : {std::pair{std::vector<std::string>{}, Language::English},
                                         std::pair{std::vector<std::string>{"-L:JPN"}, Language::Japanese}}) {
        SCOPED_TRACE(language == Language::Japanese ? "Japanese" : "English");
        RecordingLauncher launcher;
        CVorlixApp app(launcher);
        bool dialogShown = false;
        whenModalShows([&](QWidget* modal) {
            dialogShown = qobject_cast<MainDialog*>(modal) != nullptr;
            qobject_cast<QDialog*>(modal)->reject();
        });
        std::ostringstream err;
        // Only the call to run() is captured. The old buffer goes back before the checks, and it
        // must be back before err is destroyed at the end of the pass, or std::cerr would point at
        // a dead buffer.
        std::streambuf* const saved = std::cerr.rdbuf(err.rdbuf());
        const int status = app.run(args);
        std::cerr.rdbuf(saved);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(dialogShown);
        // Compared whole, so a message printed twice fails as well.
        EXPECT_EQ(err.str(), std::string(unguardedLine(language)) + "\n");
        // Nothing may be left in the refused folder, neither a lock file nor a socket.
        EXPECT_EQ(testing::listFolder(shared), std::vector<std::string>{});
    }
}

// True while a process other than this one holds an flock on the lock file.
bool lockHeldBy(qint64 pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access;
        qint64 owner = 0;
        // A line such as "1: FLOCK ADVISORY WRITE 1234 ..." gives kind FLOCK and owner 1234. A
        // process still waiting for a lock is listed with "->" before the kind, which shifts the
        // fields, so waiters do not match.
        fields >> number >> kind >> mode >> access >> owner;
        if (kind == "FLOCK" && owner == pid) return true;
    }
    return false;
}

TEST(AppSingleInstance, LockIsFreeAgainAfterTheFirstCopyIsKilled) {
    QProcess program;
    program.setProgram(QStringLiteral(VORLIX_PROGRAM));
    program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    program.start();
    ASSERT_TRUE(program.waitForStarted());
    // A started process has not necessarily taken its lock yet, so the table is polled every 20 ms
    // for up to 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!lockHeldBy(program.processId()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop also ends at the deadline, so this tells success from a timeout.
    ASSERT_TRUE(lockHeldBy(program.processId()));
    {
        // The inner block destroys this object before the file is tried again below.
        InstanceLock second(InstanceLock::defaultPath().value_or(""));
        EXPECT_EQ(second.state(), InstanceLock::State::HeldElsewhere);
    }
    // On Unix this is SIGKILL: the program gets no chance to clean up, and the lock can be freed
    // only by the kernel closing its descriptors.
    program.kill();
    // The lock may be tried again only once the process is really gone.
    ASSERT_TRUE(program.waitForFinished());
    InstanceLock after(InstanceLock::defaultPath().value_or(""));
    EXPECT_EQ(after.state(), InstanceLock::State::Acquired);
}

// The editor launcher watches the programs it starts on GLib's default main
// context: the window's event loop has to run it, as Qt's GLib event
// dispatcher does (unless QT_NO_GLIB is set).
TEST(AppEventLoop, RunsGLibSources) {
    bool fired = false;
    // The comma expression sets the flag and then returns G_SOURCE_REMOVE, so the source runs once
    // and never writes to the local flag again.
    g_timeout_add(
        10, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &fired);
    // Runs Qt's event loop until the flag is set; 5 seconds is ample for a 10 ms timer, so a
    // timeout means the GLib source was not served.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 5000));
}

// The real program started where no window can be shown.
struct HeadlessCase {
    const char* name;
    QStringList arguments;
    int status;
    // Expected text of the two streams, compared in full; an empty string means that nothing may
    // be printed there.
    std::string out, err;
    // Variables set for the run; "DISPLAY=:free" names an X display no server holds.
    QStringList variables = {};
};

// An X display number that no server of this machine uses.
QString freeDisplay() {
    for (int n = 99; n < 200; ++n) {
        const std::string number = std::to_string(n);
        // An X server on display n leaves a socket X<n> and a lock file .X<n>-lock; both have to
        // be absent, as either may outlive the other.
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
            !std::filesystem::exists("/tmp/.X" + number + "-lock"))
            return QStringLiteral(":") + QString::number(n);
    }
    // Reached when 99 to 199 all look taken; the last number is then given regardless.
    return QStringLiteral(":199");
}

void PrintTo(const HeadlessCase& c, std::ostream* os) { *os << c.name; }

class ProgramWithoutDisplay : public ::testing::TestWithParam<HeadlessCase> {};

TEST_P(ProgramWithoutDisplay, PrintsAndEndsInsteadOfAborting) {
    const HeadlessCase& c = GetParam();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Clears what the desktop running the tests has set, so that a row sees a display or platform
    // only if it names one itself.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    // Taken by value because the placeholder is replaced in it, while the row is const.
    for (QString variable : c.variables) {
        variable.replace(QStringLiteral(":free"), freeDisplay());
        // Splits at the first equals sign: with 99 free, "DISPLAY=:free" becomes the name DISPLAY
        // and the value ":99". "XDG_RUNTIME_DIR=" leaves the variable set but empty.
        const qsizetype equals = variable.indexOf(u'=');
        env.insert(variable.left(equals), variable.mid(equals + 1));
    }
    QProcess program;
    program.setProgram(QStringLiteral(VORLIX_PROGRAM));
    program.setArguments(c.arguments);
    program.setProcessEnvironment(env);
    program.start();
    // A program that opened a window would stay up, so running into the 20 seconds counts as a
    // failure.
    ASSERT_TRUE(program.waitForFinished(20000));
    // An abort shows up here as a crash exit, for which the exit code below has no meaning.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.status);
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), c.out);
    EXPECT_EQ(program.readAllStandardError().toStdString(), c.err);
}

// Help and version end with 0 even without a display, and the missing display is reported in the
// same words with -L:JPN as without it. In X11PlatformNamed the option has to win over the
// variable: offscreen would need no display and the program would start.
INSTANTIATE_TEST_SUITE_P(
    Starts, ProgramWithoutDisplay,
    ::testing::Values(
        HeadlessCase{"Plain", {}, kNoDisplayStatus, "", std::string(noDisplayLine()) + "\n"},
        HeadlessCase{"Japanese", {"-L:JPN"}, kNoDisplayStatus, "", std::string(noDisplayLine()) + "\n"},
        HeadlessCase{"Help", {"--help"}, 0, std::string(desktopUsage()), ""},
        HeadlessCase{"ShortHelp", {"-L:JPN", "-h"}, 0, std::string(desktopUsage()), ""},
        HeadlessCase{"Version", {"--version"}, 0, "vorlix (Vorlix) " + std::string(kVersion) + "\n", ""},
        // Set, but nothing answers there: a stale ssh -X, sudo, a server that is gone.
        HeadlessCase{"XServerGone",
                     {"-L:JPN"},
                     kNoDisplayStatus,
                     "",
                     std::string(noDisplayLine()) + "\n",
                     {"DISPLAY=:free"}},
        HeadlessCase{"CompositorGone",
                     {"-L:JPN"},
                     kNoDisplayStatus,
                     "",
                     std::string(noDisplayLine()) + "\n",
                     {"WAYLAND_DISPLAY=nowhere"}},
        // As after sudo or over ssh: no runtime folder for the socket's name.
        HeadlessCase{"CompositorGoneWithoutARuntimeFolder",
                     {},
                     kNoDisplayStatus,
                     "",
                     std::string(noDisplayLine()) + "\n",
                     {"WAYLAND_DISPLAY=nowhere", "XDG_RUNTIME_DIR="}},
        HeadlessCase{"BothGoneInAWaylandSession",
                     {},
                     kNoDisplayStatus,
                     "",
                     std::string(noDisplayLine()) + "\n",
                     {"DISPLAY=:free", "WAYLAND_DISPLAY=nowhere", "XDG_SESSION_TYPE=wayland"}},
        HeadlessCase{"X11PlatformNamed",
                     {"-platform", "xcb"},
                     kNoDisplayStatus,
                     "",
                     std::string(noDisplayLine()) + "\n",
                     {"DISPLAY=:free", "QT_QPA_PLATFORM=offscreen"}},
        // A platform the probe knows nothing of, which Qt then fails to load.
        HeadlessCase{"PlatformQtCannotLoad",
                     {},
                     kNoDisplayStatus,
                     "",
                     std::string(noDisplayLine()) + "\n",
                     {"QT_QPA_PLATFORM=vorlix-no-such-platform"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vorlix::testing
