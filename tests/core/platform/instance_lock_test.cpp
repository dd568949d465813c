// SPDX-License-Identifier: MIT
#include "platform/instance_lock.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scoped_env.h"
#include "temp_dir.h"

namespace vorlix {

// Exercises a lock that one process at a time can hold on a path, and the choice of the folder its
// file goes in. The lock tests fork a Holder as the second process; it reports its state through a
// pipe before its constructor returns, so the test can then compete with it or kill it. The folder
// tests point the XDG variables, and HOME where it matters, into a scratch folder, then compare
// lockDirectory() and defaultPath() with the paths expected there. Rows that need a folder owned
// by another user run only as root.
static void PrintTo(InstanceLock::State state, std::ostream* out) {
    // Indexed by the enumerator's value, so the names must stay in the order of State; a state
    // added without a name here would read past the end.
    constexpr const char* names[] = {"Acquired", "HeldElsewhere", "Unavailable"};
    *out << names[static_cast<int>(state)];
}

namespace {

namespace fs = std::filesystem;
using State = InstanceLock::State;
using testing::ScopedEnv;
using testing::TempDir;

// Another process that takes the lock and keeps it until it is killed. With
// `startChild` it first starts a program of its own that outlives it.
class Holder {
public:
    // Blocks until the child has reported, so the lock attempt is over when the constructor
    // returns. If a pipe, the fork or the report fails, state_ stays empty.
    Holder(const std::string& path, bool startChild) {
        // `ready` brings one byte, the lock state, from child to parent; `stay` is the input of
        // the started program, which runs as long as the parent keeps the writing end open.
        int ready[2];
        int stay[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe(stay) != 0) return;
        pid_ = ::fork();
        // The child drops its copy of the writing end of `stay` at once: `stay` is not
        // close-on-exec, so cat would otherwise inherit that end and never see its input finish.
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(stay[1]);
            // Never destroyed: the child ends by SIGKILL or _exit, neither of which runs
            // destructors. A lock that comes free after kill() was therefore freed by the end of
            // the process.
            InstanceLock lock(path);
            // Comes after the lock is taken, so that the program is forked from a process already
            // holding it, and before the report, so that it is running when the test goes on.
            if (startChild) startProgram(stay[0]);
            const char state = static_cast<char>(lock.state());
            if (::write(ready[1], &state, 1) != 1) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stay[0]);
        stayOpen_ = stay[1];
        char state = 0;
        // With the parent's own writing end closed, a child that dies early gives end of file, a
        // read of 0, instead of a hang. The pid_ check covers a failed fork, which leaves -1.
        if (pid_ > 0 && ::read(ready[0], &state, 1) == 1) state_ = static_cast<State>(state);
        ::close(ready[0]);
    }
    // Closing the writing end gives cat its end of input, so it exits by itself; it is a
    // grandchild and cannot be waited for here.
    ~Holder() {
        kill();
        if (stayOpen_ >= 0) ::close(stayOpen_);
    }
    // A copy would kill the same process and close the same descriptor a second time.
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Empty when the child never reported, which also fails the tests' comparison with Acquired.
    std::optional<State> state() const { return state_; }

    // Returns once the holder is gone for good.
    void kill() {
        // Lets a test call kill() before the destructor does. It also matters for the values
        // themselves: ::kill with 0 signals the whole process group, and with -1 every process it
        // may reach.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Once waited for, the number may be given to an unrelated process, so it must not be
        // signalled again.
        pid_ = -1;
    }

private:
    // Returns once the program runs: until its exec it shares our descriptors.
    static void startProgram(int input) {
        // Nothing is ever written to this pipe. Its writing end is close-on-exec, so the read
        // below returns 0 at the moment cat replaces the forked copy, or when that copy exits
        // because the exec failed.
        int execed[2];
        if (::pipe2(execed, O_CLOEXEC) != 0) ::_exit(1);
        if (::fork() == 0) {
            // cat runs until the test closes the other end of its input.
            ::dup2(input, STDIN_FILENO);
            ::execl("/bin/cat", "cat", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(execed[1]);
        char none;
        while (::read(execed[0], &none, 1) > 0) {}
        ::close(execed[0]);
    }

    pid_t pid_ = -1;
    int stayOpen_ = -1;
    std::optional<State> state_;
};

TEST(InstanceLock, AcquiredWhenFree) {
    TempDir dir;
    InstanceLock lock(dir.str("Vorlix.exe"));
    EXPECT_EQ(lock.state(), State::Acquired);
}

TEST(InstanceLock, HeldElsewhereWhileAnotherProcessHoldsIt) {
    TempDir dir;
    Holder holder(dir.str("Vorlix.exe"), false);
    // Checked first, since the second lock's answer means nothing unless the holder really has it.
    ASSERT_EQ(holder.state(), State::Acquired);

    InstanceLock second(dir.str("Vorlix.exe"));
    EXPECT_EQ(second.state(), State::HeldElsewhere);
}

TEST(InstanceLock, FreeAgainAfterHolderIsKilled) {
    TempDir dir;
    Holder holder(dir.str("Vorlix.exe"), false);
    ASSERT_EQ(holder.state(), State::Acquired);
    // kill() also waits for the process to end, so the next attempt does not race with a dying
    // holder.
    holder.kill();

    InstanceLock next(dir.str("Vorlix.exe"));
    EXPECT_EQ(next.state(), State::Acquired);
}

TEST(InstanceLock, ProgramStartedByHolderDoesNotKeepIt) {
    TempDir dir;
    Holder holder(dir.str("Vorlix.exe"), true);
    ASSERT_EQ(holder.state(), State::Acquired);
    // Only the holder dies here. cat runs on, its input held open by `holder` until the end of the
    // test, so a lock passed on to it would still be held below.
    holder.kill();

    InstanceLock next(dir.str("Vorlix.exe"));
    EXPECT_EQ(next.state(), State::Acquired);
}

TEST(InstanceLock, ReleasedWithTheObject) {
    TempDir dir;
    // Optional so that the lock can be destroyed in mid-test while the path stays in use; here the
    // destructor has to release it, in a process that lives on.
    std::optional<InstanceLock> first(std::in_place, dir.str("Vorlix.exe"));
    ASSERT_EQ(first->state(), State::Acquired);
    first.reset();

    InstanceLock next(dir.str("Vorlix.exe"));
    EXPECT_EQ(next.state(), State::Acquired);
}

TEST(InstanceLock, UnavailableWithoutALockFile) {
    const struct {
        const char* name;
        std::function<std::string(const TempDir&)> path;
    } cases[] = {
        {"MissingFolder", [](const TempDir& d) { return d.str("gone/Vorlix.exe"); }},
        {"LinkInPlaceOfFile",
         [](const TempDir& d) {
             // The link leads to an existing file, so a missing target cannot be the reason for
             // the refusal.
             fs::create_symlink(d.write("elsewhere", ""), d.path() / "Vorlix.exe");
             return d.str("Vorlix.exe");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        InstanceLock lock(c.path(dir));
        EXPECT_EQ(lock.state(), State::Unavailable);
    }
}

TEST(LockDirectory, XdgRuntimeDirWhenSet) {
    TempDir dir;
    const ScopedEnv runtime("XDG_RUNTIME_DIR", dir.str());
    // The other candidates are set too, so the test shows precedence: the runtime folder is
    // returned as it is, with no subfolder, and neither of the others is touched.
    const ScopedEnv state("XDG_STATE_HOME", dir.str("state"));
    const ScopedEnv tmp("TMPDIR", dir.mkdir("tmp"));

    EXPECT_EQ(InstanceLock::lockDirectory(), dir.str());
    EXPECT_FALSE(fs::exists(dir.str("state")));
    EXPECT_EQ(testing::listFolder(dir.str("tmp")), std::vector<std::string>{});
}

// Uses lstat, so a link shows as a link and not as what it names. The file type bits are included,
// hence comparisons with S_IFDIR | 0700; 0 means the path could not be read.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A runtime folder that is not the user's private one is passed over for the
// state folder: another user's lock there would keep the program from starting.
TEST(LockDirectory, RuntimeFolderOnlyWhenPrivateToTheUser) {
    struct Case {
        const char* name;
        bool needsRoot;
        // Makes the value of XDG_RUNTIME_DIR in the scratch folder.
        std::function<std::string(const TempDir&)> runtime;
        // True expects the runtime folder itself, false the fallback state/vorlix.
        bool used;
    };
    // Sets the bits with chmod because the umask does not apply to it, so the folder has exactly
    // the mode of its row.
    const auto folder = [](mode_t mode) {
        return [mode](const TempDir& d) {
            const std::string path = d.mkdir("run");
            ::chmod(path.c_str(), mode);
            return path;
        };
    };
    const Case cases[] = {
        {"own, 0700", false, folder(0700), true},
        {"own, open to others", false, folder(0755), false},
        {"own, open to the group", false, folder(0770), false},
        {"relative", false, [](const TempDir&) { return std::string("run"); }, false},
        {"missing", false, [](const TempDir& d) { return d.str("gone"); }, false},
        {"a file", false, [](const TempDir& d) { return d.write("run", ""); }, false},
        {"another user's, 0700", true,
         [](const TempDir& d) {
             const std::string path = d.mkdir("run");
             ::chmod(path.c_str(), 0700);
             // ADD_FAILURE because gtest's ASSERT macros return void, which a lambda returning a
             // string cannot do.
             if (::chown(path.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
             return path;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;
        TempDir dir;
        const ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime(dir));
        const ScopedEnv state("XDG_STATE_HOME", dir.str("state"));
        // For example, mode 0700 expects run in the scratch folder, while 0755 expects
        // state/vorlix there.
        const std::string expected = c.used ? dir.str("run") : dir.str("state/vorlix");
        EXPECT_EQ(InstanceLock::lockDirectory(), expected);
        EXPECT_EQ(InstanceLock::defaultPath(), expected + "/Vorlix.exe");
    }
}

TEST(LockDirectory, NoneWhenNeitherTheRuntimeNorTheStateFolderWillDo) {
    TempDir dir;
    const std::string shared = dir.mkdir("run");
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", shared);
    const ScopedEnv state("XDG_STATE_HOME", std::nullopt);
    // With XDG_STATE_HOME unset the search turns to HOME, where a regular file leaves no place for
    // .local/state.
    const ScopedEnv home("HOME", dir.write("home", "a file, not a folder"));
    EXPECT_EQ(InstanceLock::lockDirectory(), std::nullopt);
    EXPECT_EQ(InstanceLock::defaultPath(), std::nullopt);
    // A folder that was passed over must not have been written to either.
    EXPECT_EQ(testing::listFolder(shared), std::vector<std::string>{});
}

// Without a runtime folder the lock stays in the user's own state folder,
// never in the temporary folder, where any other user could make ours first.
TEST(LockDirectory, PrivateFolderInTheUsersStateFolderOtherwise) {
    struct Case {
        const char* name;
        // No value unsets the variable, while "" sets it to an empty string; both must lead to the
        // state folder.
        std::optional<std::string> runtime;
        std::optional<std::string> stateHome;  // relative to the scratch folder; "" as given
        std::string expected;                  // relative to the scratch folder
    };
    const Case cases[] = {
        {"XDG_STATE_HOME", std::nullopt, "state", "state/vorlix"},
        {"XDG_STATE_HOME whose parents are missing", std::nullopt, "a/b/state", "a/b/state/vorlix"},
        {"no XDG_STATE_HOME: the home's .local/state", std::nullopt, std::nullopt,
         "home/.local/state/vorlix"},
        {"empty XDG_RUNTIME_DIR and XDG_STATE_HOME", "", "", "home/.local/state/vorlix"},
        {"relative XDG_STATE_HOME is no base folder", std::nullopt, "relative", "home/.local/state/vorlix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        std::optional<std::string> stateHome = c.stateHome;
        // Turns a row's value into an absolute path, so "a/b/state" becomes that path inside the
        // scratch folder. The empty value and "relative" must reach the variable unchanged;
        // another relative row would need its own exception here.
        if (stateHome && !stateHome->empty() && *stateHome != "relative") stateHome = dir.str(*stateHome);
        const ScopedEnv state("XDG_STATE_HOME", stateHome);
        const ScopedEnv home("HOME", dir.mkdir("home"));
        const ScopedEnv tmp("TMPDIR", dir.mkdir("tmp"));

        const std::optional<std::string> made = InstanceLock::lockDirectory();
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(*made, dir.str(c.expected));
        EXPECT_EQ(modeOf(*made), S_IFDIR | 0700);
        // The folders it had to make are private too.
        EXPECT_EQ(modeOf(fs::path(*made).parent_path().string()), S_IFDIR | 0700);
        struct stat st {};
        ASSERT_EQ(::stat(made->c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(testing::listFolder(dir.str("tmp")), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir.str("relative")));
        // Asking again finds the same folder, and the lock can be taken there.
        EXPECT_EQ(InstanceLock::lockDirectory(), made);
        EXPECT_EQ(InstanceLock::defaultPath(), *made + "/Vorlix.exe");
        InstanceLock lock(*InstanceLock::defaultPath());
        EXPECT_EQ(lock.state(), State::Acquired);
    }
}

TEST(LockDirectory, OwnFolderWithLoosePermissionsIsTightened) {
    TempDir dir;
    const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv state("XDG_STATE_HOME", dir.str("state"));
    const std::optional<std::string> made = InstanceLock::lockDirectory();
    ASSERT_TRUE(made.has_value());
    // Unlike a loose runtime folder, which is passed over, the program's own folder is kept and
    // set back to 0700.
    ASSERT_EQ(::chmod(made->c_str(), 0777), 0);

    EXPECT_EQ(InstanceLock::lockDirectory(), made);
    EXPECT_EQ(modeOf(*made), S_IFDIR | 0700);
}

TEST(LockDirectory, NoneWhenTheStateFolderCannotBeMade) {
    TempDir dir;
    const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    // The path is absolute and set, but a file stands where the folder should be. The answer is
    // then nothing, not a fallback to the folder under HOME.
    const ScopedEnv state("XDG_STATE_HOME", dir.write("state", "a file, not a folder"));
    EXPECT_EQ(InstanceLock::lockDirectory(), std::nullopt);
}

struct PlantedCase {
    const char* name;
    bool needsRoot;
    // Puts something in place of the folder at `path`; false when it could not.
    std::function<bool(const TempDir&, const std::string& path)> plant;

    // Found by gtest through argument-dependent lookup, so a failing row is shown by its name and
    // not as raw bytes.
    friend void PrintTo(const PlantedCase& row, std::ostream* out) { *out << row.name; }
};

class PlantedLockDirectory : public ::testing::TestWithParam<PlantedCase> {};

// Something else in place of our folder must not be used.
TEST_P(PlantedLockDirectory, IsRefused) {
    const PlantedCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    TempDir dir;
    const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv state("XDG_STATE_HOME", dir.str("state"));
    // Learn the folder's name from a first call, then replace the folder.
    const std::optional<std::string> name = InstanceLock::lockDirectory();
    ASSERT_TRUE(name.has_value());
    // Removes a folder only when it is empty, so this also relies on the lookup leaving nothing
    // inside. The parent folder stays, ready for the planted entry.
    ASSERT_TRUE(fs::remove(*name));
    ASSERT_TRUE(c.plant(dir, *name));

    EXPECT_EQ(InstanceLock::lockDirectory(), std::nullopt);
}

// The last argument turns each row's name into part of the test's name, so these names must be
// unique and free of spaces, unlike those in the tables above.
INSTANTIATE_TEST_SUITE_P(
    Planted, PlantedLockDirectory,
    ::testing::Values(PlantedCase{"LinkToOwnFolder", false,
                                  [](const TempDir& d, const std::string& path) {
                                      // The target is a real folder of the same user, which leaves
                                      // the link itself as the reason to refuse.
                                      fs::create_directory_symlink(d.mkdir("target"), path);
                                      return true;
                                  }},
                      PlantedCase{"RegularFile", false,
                                  [](const TempDir&, const std::string& path) {
                                      // O_EXCL makes the planting fail if anything is still at the
                                      // path.
                                      const int fd =
                                          ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                                      return fd >= 0 && ::close(fd) == 0;
                                  }},
                      PlantedCase{"ForeignOwner", true,
                                  [](const TempDir&, const std::string& path) {
                                      // Made with 0700, so that the owner is what is wrong with
                                      // it, not the permissions.
                                      return ::mkdir(path.c_str(), 0700) == 0 &&
                                             ::chown(path.c_str(), 65534, 65534) == 0;
                                  }}),
    [](const ::testing::TestParamInfo<PlantedCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vorlix
