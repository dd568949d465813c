// SPDX-License-Identifier: MIT
// A desktop of its own for the launcher tests, and the waits they share.
#pragma once

#include "gio_editor_launcher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORLIX_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLIX_LEAK_CHECKED 1
#endif
#endif
#ifdef VORLIX_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

// A desktop of its own in a scratch folder: test applications, a
// mimeapps.list and the system's MIME database, nothing else of the machine's.
class Desktop {
public:
    Desktop() {
        dir_.mkdir("data/applications");
        dir_.mkdir("config");
        dir_.mkdir("system");
        fs::create_directory_symlink("/usr/share/mime", dir_.path() / "system" / "mime");
    }

    const TempDir& dir() const { return dir_; }

    void addApplication(const std::string& id, const std::string& program,
                        const std::string& more = "") const {
        dir_.write("data/applications/" + id,
                   "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + program + " %f\n" + more);
    }
    // An installed program that cannot be started: its interpreter is gone.
    std::string addUnstartable(const std::string& name) const {
        const std::string script = dir_.write("bin/" + name, "#!/nonexistent/interpreter\n");
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }
    // An installed program that starts and ends at once with `script`'s end
    // ("exit 3", "kill -9 $$").
    std::string addEnding(const std::string& name, const std::string& script) const {
        const std::string path = dir_.write("bin/" + name, "#!/bin/sh\n" + script + "\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // PATH holds only the test's own programs (no terminal emulator, say).
    void isolatePath() { isolatedPath_ = true; }
    void setMimeApps(const std::string& text) const { dir_.write("config/mimeapps.list", text); }

    // An executable that writes the arguments it gets to "args", one "<arg>"
    // per line, notes whether descriptor 57 reached it, then stays until the
    // test creates "release" and ends by writing "done".
    std::string addRecordingEditor(const std::string& name) const {
        const std::string d = dir_.str("run");
        dir_.mkdir("run");
        const std::string script = dir_.write(
            "bin/" + name,
            "#!/bin/sh\n"
            "PATH=/usr/bin:/bin\n"
            "d='" +
                d +
                "'\n"
                "{\n"
                "  for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done\n"
                "  if [ -e /proc/$$/fd/57 ]; then echo 'descriptor 57 inherited'; fi\n"
                "} > \"$d/args.part\"\n"
                "mv \"$d/args.part\" \"$d/args\"\n"
                "i=0\n"
                "while [ ! -e \"$d/release\" ] && [ \"$i\" -lt 400 ]; do sleep 0.05; i=$((i + 1)); done\n"
                "echo ended > \"$d/done\"\n");
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }

    // In the child, before its first GLib call: GLib reads these once.
    void enter() const {
        ::setenv("XDG_DATA_HOME", dir_.str("data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir_.str("config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", dir_.str("system").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", dir_.str("system").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        // GIO asks the session bus at each launch; let it find none, and start none.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_.str("no-bus")).c_str(), 1);
        ::setenv("GIO_USE_VFS", "local", 1);
        const char* path = std::getenv("PATH");
        const std::string rest =
            isolatedPath_ ? "" : ":" + std::string(path != nullptr ? path : "/usr/bin:/bin");
        ::setenv("PATH", (dir_.str("bin") + rest).c_str(), 1);
    }

private:
    TempDir dir_;
    bool isolatedPath_ = false;
};

struct ChildOutcome {
    int status = -1;     // from waitpid: 0 when the child reached exit(0)
    std::string report;  // what the body returned
    std::string stderrText;
};

// Runs `body` in a fresh process, since GLib's view of the desktop is fixed
// at its first use. The child ends with exit() so the sanitizers check it too.
ChildOutcome inChild(const Desktop& desktop, const std::function<std::string()>& body) {
    ChildOutcome outcome;
    const std::string errFile = desktop.dir().str("child-stderr");
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return outcome;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(err, STDERR_FILENO);
        desktop.enter();
        std::string report;
        int code = 0;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
            code = 1;
        }
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(channel[1], report.data() + done, report.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(channel[1]);
        std::exit(code);
    }
    ::close(channel[1]);
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        outcome.report.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    if (pid > 0) ::waitpid(pid, &outcome.status, 0);
    outcome.stderrText = readFile(errFile);
    return outcome;
}

// launch() and then the main context, as the window's loop would run it,
// until the launcher has its outcome: "started" or "none started". Each
// program that did not start adds "program=how:number" to `reasons`.
std::string launchAndWait(GioEditorLauncher& launcher, const std::string& file,
                          std::string* reasons = nullptr) {
    std::optional<bool> started;
    launcher.launch(file, [&](const LaunchReport& r) {
        started = r.started;
        constexpr const char* kHow[] = {"not started", "status", "signal"};  // by LaunchEnd
        for (const LaunchAttempt& a : r.failed)
            if (reasons)
                *reasons += a.program + "=" + kHow[int(a.end)] + ":" + std::to_string(a.number) + "\n";
    });
    bool late = false;
    const guint guard = g_timeout_add_seconds(
        30, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &late);
    while (!started && !late) g_main_context_iteration(nullptr, TRUE);
    if (!late) g_source_remove(guard);
    if (!started) return "no outcome";
    return *started ? "started" : "none started";
}

// Runs the main context until this process has no child left (each one reaped
// once it ended), within a bound.
bool childrenReaped() {
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD) return true;
        while (g_main_context_iteration(nullptr, FALSE)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string describe(const EditorChoice& choice) {
    return (choice.kind == EditorChoice::Kind::DesktopEntry ? "entry " : "editor ") + choice.program;
}

// Bounded wait for a file that a started program writes.
bool appears(const fs::path& path) {
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
}  // namespace
}  // namespace vorlix
