// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "calc/calculation_reader.h"
#include "buffer_line_source.h"
#include "example_inputs.h"
#include "failing_calls.h"
#include "platform/posix_file_system.h"
#include "registration/registration.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using R = RegistrationResult;
using Call = FailingCalls::Call;

// Runs registrations against a real scratch folder while the folder they write into is swapped,
// linked elsewhere, refused or littered with temporaries. The fixture lays a link beside the
// tool-type folder that leads back to the input's folder, so a write that went through it would
// land on the input. System-call doubles handed to PosixFileSystem, a second thread or a forked
// child disturb the run, and the outcome, the folders and the input are then read back. Cases that
// give files or links to another user need root and are left out without it.
constexpr uid_t kNobody = 65534;

CalcTable exampleTable() {
    CalcTable table;
    BufferLineSource lines(kExampleCalc);
    EXPECT_EQ(readCalculationLines(lines, table).result, CalcResult::Loaded);
    return table;
}

// RENAME_EXCHANGE trades the two entries in one atomic step, so neither name is ever missing in
// between; both have to exist beforehand.
int swapEntries(const std::string& a, const std::string& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}

bool isTemporary(const std::string& name) { return name.starts_with(".vorlix-") && name.ends_with(".tmp"); }

// A shared folder whose tool-type folder "ball" a colleague can swap for a
// link ("ball.swap") to the folder of the registering user's input.
class HeldFolder : public ::testing::Test {
protected:
    // The input has the name its condition file will get, so ball.swap/ball_s50c.csv is the input
    // itself as long as the link is followed.
    HeldFolder() {
        dir.mkdir("ntbl/COND/STANDARD/ball");
        input = dir.write("src/ball_s50c.csv", kExampleCut);
        fs::create_symlink(dir.str("src"), ball() + ".swap");
    }

    // The question about replacing is answered yes, so a file from an earlier run does not end a
    // later one as declined.
    RegistrationOutcome run(SystemCalls& calls = SystemCalls::real()) {
        PosixFileSystem files(calls);
        return registerConditions(files, dir.str("ntbl"), input, table,
                                  [](const std::string&) { return true; });
    }
    std::string ball(const std::string& name = {}) const {
        const std::string folder = dir.str("ntbl/COND/STANDARD/ball");
        return name.empty() ? folder : folder + "/" + name;
    }
    // The verdicts allowed while anyone swaps folders: the input untouched, and
    // either 2016 or the complete file in the tool-type folder, whatever its name now.
    void expectInputSafe(const RegistrationOutcome& outcome) {
        EXPECT_EQ(readFile(input), kExampleCut);
        EXPECT_EQ(listFolder(dir.str("src")), std::vector<std::string>{"ball_s50c.csv"});
        if (outcome.result == R::Registered) {
            // After an exchange the folder that was held goes by the name ball.swap, and ball is
            // the link to the input's folder.
            const std::string real = fs::is_symlink(ball()) ? ball() + ".swap" : ball();
            EXPECT_EQ(readFile(real + "/ball_s50c.csv").substr(0, 6), "[COND]");
        } else {
            EXPECT_EQ(outcome.result, R::CondFileCannotOpen);
        }
    }

    TempDir dir;
    CalcTable table = exampleTable();
    std::string input;
};

// Swaps the tool-type folder for the link the moment the registration opens it.
class SwapAtOpen final : public FailingCalls {
public:
    SwapAtOpen(std::string folder, std::string link) : folder_(std::move(folder)), link_(std::move(link)) {}
    // The swap comes before the forwarded call, so this very open meets the link. Matching the
    // bare name picks the step that opens the tool-type folder relative to its parent, and
    // swapped_ keeps a repeated open from trading the names back.
    int openat(int at, const char* path, int flags, mode_t mode) override {
        if (!swapLate && !swapped_ && std::strcmp(path, "ball") == 0) {
            swapped_ = true;
            EXPECT_EQ(swapEntries(folder_, link_), 0) << std::strerror(errno);
        }
        return FailingCalls::openat(at, path, flags, mode);
    }
    // Or later: at the first look for the destination in the held folder.
    int fstatat(int at, const char* path, struct stat* st, int flags) override {
        // By now the folder is open, and its descriptor stays with the folder whatever its name
        // becomes; only a lookup by path would reach the link.
        if (swapLate && !swapped_ && std::strcmp(path, "ball_s50c.csv") == 0) {
            swapped_ = true;
            EXPECT_EQ(swapEntries(folder_, link_), 0) << std::strerror(errno);
        }
        return FailingCalls::fstatat(at, path, st, flags);
    }
    bool swapLate = false;

private:
    std::string folder_;
    std::string link_;
    bool swapped_ = false;
};

TEST_F(HeldFolder, FolderSwappedForALinkBetweenStepsNeverTouchesTheInput) {
    struct Case {
        const char* name;
        bool late;         // swapped after the folder was held, not while it is opened
        bool foreignLink;  // the link is a colleague's (needs root to make)
    };
    const Case cases[] = {
        {"swapped at the open, the user's own link: onto itself, refused", false, false},
        {"swapped at the open, a colleague's link: refused", false, true},
        {"swapped once held: written into the held folder", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.foreignLink && ::geteuid() != 0) continue;
        // The case before left the names traded; without this the next swap would put the real
        // folder in place instead of the link.
        if (fs::is_symlink(ball())) {
            ASSERT_EQ(swapEntries(ball(), ball() + ".swap"), 0);
        }
        // Only after the names are back: through the link this path is the input, and the remove
        // would delete it.
        fs::remove(ball("ball_s50c.csv"));
        if (::geteuid() == 0) {
            // Set for each case, so that the colleague's link of one case is the user's own again
            // in the next; lchown changes the link and not the folder behind it.
            const uid_t owner = c.foreignLink ? kNobody : 0;
            ASSERT_EQ(::lchown((ball() + ".swap").c_str(), owner, owner), 0);
        }
        SwapAtOpen calls(ball(), ball() + ".swap");
        calls.swapLate = c.late;
        const RegistrationOutcome outcome = run(calls);
        expectInputSafe(outcome);
        EXPECT_EQ(outcome.result, c.late ? R::Registered : R::CondFileCannotOpen)
            << std::strerror(outcome.systemError);
        // The refusal tells the two failures at the open apart: the user's own link is followed
        // and found to lead onto the input, which is no ForeignLink.
        EXPECT_EQ(outcome.refusal, c.foreignLink ? TargetRefusal::ForeignLink : TargetRefusal::None);
        if (c.late) {
            EXPECT_TRUE(fs::exists(ball() + ".swap/ball_s50c.csv"));
        }
    }
}

// A colleague swapping the folder in a tight loop, as fast as the system
// allows: every registration meanwhile keeps the input and ends sound.
TEST_F(HeldFolder, FolderSwappedInATightLoopNeverTouchesTheInput) {
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    // Takes the locals by reference, so it has to be joined before they go. Until then the loop
    // below uses EXPECT: an ASSERT would return with the thread still joinable and end the
    // process.
    std::thread colleague([&] {
        while (!stop.load())
            if (swapEntries(ball(), ball() + ".swap") == 0) ++swaps;
    });
    int registered = 0;
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        const RegistrationOutcome outcome = run();
        EXPECT_EQ(readFile(input), kExampleCut);
        // Only the result is judged here, not the file by its path: the names may trade again
        // between finding the real folder and reading from it.
        if (outcome.result == R::Registered) {
            ++registered;
        } else {
            EXPECT_EQ(outcome.result, R::CondFileCannotOpen);
        }
    }
    stop = true;
    colleague.join();
    EXPECT_EQ(readFile(input), kExampleCut);
    EXPECT_EQ(listFolder(dir.str("src")), std::vector<std::string>{"ball_s50c.csv"});
    // If the exchange had failed each time the loop would prove nothing, so at least one swap has
    // to have worked.
    EXPECT_GT(swaps.load(), 0);
    RecordProperty("registered", std::to_string(registered));
}

// Links on the way down are followed only from those who may relocate folders.
TEST_F(HeldFolder, LinkInsideTheSharedFolderIsFollowedOnlyFromThoseWhoMayRelocate) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
    struct Case {
        const char* name;
        const char* linkAt;  // below ntbl
        uid_t linkOwner;
        uid_t ntblOwner;
        bool followed;
    };
    // With root as the user, a link is followed when it belongs to the user or to the owner of
    // ntbl. The second and third rows differ only in that owner, kNobody against 0, and the
    // verdict turns from followed to refused.
    const Case cases[] = {
        {"the user's own link on the tool-type folder", "COND/STANDARD/ball", 0, kNobody, true},
        {"the NTBL owner's link on the tool-type folder", "COND/STANDARD/ball", kNobody, kNobody, true},
        {"a colleague's link on the tool-type folder", "COND/STANDARD/ball", kNobody, 0, false},
        {"a colleague's link on STANDARD", "COND/STANDARD", kNobody, 0, false},
        {"a colleague's link on COND", "COND", kNobody, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir elsewhere;
        const std::string relocated = elsewhere.mkdir("moved");
        // Deletes links without following them: ball.swap goes, the input behind it stays.
        fs::remove_all(dir.str("ntbl/COND"));
        dir.mkdir("ntbl/COND/STANDARD");
        const std::string link = dir.str("ntbl/") + c.linkAt;
        // Clears the place for the link: for COND that is the tree just made, for the tool-type
        // folder nothing, which is no error.
        fs::remove_all(link);
        fs::create_symlink(relocated, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(::chown(dir.str("ntbl").c_str(), c.ntblOwner, c.ntblOwner), 0);
        const RegistrationOutcome outcome = run();
        ASSERT_EQ(::chown(dir.str("ntbl").c_str(), 0, 0), 0);
        if (c.followed) {
            EXPECT_EQ(outcome.result, R::Registered);
            EXPECT_EQ(outcome.realFolder, fs::canonical(relocated).string());
            EXPECT_TRUE(fs::exists(relocated + "/ball_s50c.csv"));
        } else {
            EXPECT_EQ(outcome.result, R::CondFileCannotOpen);
            EXPECT_EQ(outcome.refusal, TargetRefusal::ForeignLink);
            // Empty also means that no STANDARD or ball folder was made behind the refused link.
            EXPECT_EQ(listFolder(relocated), std::vector<std::string>{});
        }
        EXPECT_EQ(readFile(input), kExampleCut);
    }
}

TEST_F(HeldFolder, FailedFolderCreationReportsTheErrorOfThatStep) {
    fs::remove_all(dir.str("ntbl/COND/STANDARD"));
    FailingCalls calls;
    calls.failFrom(Call::Mkdir, 2, EACCES);  // STANDARD is made, the tool type is refused
    const RegistrationOutcome outcome = run(calls);
    EXPECT_EQ(outcome.result, R::CondFileCannotOpen);
    EXPECT_EQ(outcome.systemError, EACCES);
    // The folder made before the failure is not taken back.
    EXPECT_TRUE(fs::is_directory(dir.str("ntbl/COND/STANDARD")));
}

// What any new file of the folder gets, the condition file gets: with a
// default ACL, the ACL and mode of a file made there by touch.
TEST_F(HeldFolder, NewFileGetsWhatTheFoldersDefaultAclGives) {
    const std::string setfacl =
        "setfacl -d -m g:" + std::to_string(kNobody) + ":rwx " + ball() + " 2>/dev/null";
    if (std::system(setfacl.c_str()) != 0)
        GTEST_SKIP() << "setfacl missing, or no ACLs on the scratch folder";
    auto aclOf = [](const std::string& path) {
        const std::string command = "getfacl --omit-header --numeric " + path + " 2>/dev/null";
        std::string text;
        if (FILE* out = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
            ::pclose(out);
        }
        return text;
    };
    // Where a default ACL exists the system does not apply the umask to a new file; a mode of 0600
    // would show that 077 had been applied after all.
    const mode_t saved = ::umask(077);
    const std::string touched = ball("touched");
    ASSERT_EQ(std::system(("touch " + touched).c_str()), 0);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed file");
        // A file still there would be replaced, and a replacement keeps the old file's permissions
        // instead of taking new ones.
        fs::remove(ball("ball_s50c.csv"));
        FailingCalls calls;
        if (named) calls.failFrom(Call::OpenUnnamed, 1, EOPNOTSUPP);
        EXPECT_EQ(run(calls).result, R::Registered);
        struct stat made {};
        struct stat expected {};
        ASSERT_EQ(::stat(ball("ball_s50c.csv").c_str(), &made), 0);
        ASSERT_EQ(::stat(touched.c_str(), &expected), 0);
        EXPECT_EQ(made.st_mode, expected.st_mode);
        EXPECT_EQ(aclOf(ball("ball_s50c.csv")), aclOf(touched));
        // touch asks for 0666, which cuts the rwx mask of the default ACL to rw-. The check also
        // rules out that both texts are empty and equal because getfacl failed.
        EXPECT_NE(aclOf(touched).find("mask::rw-"), std::string::npos) << aclOf(touched);
    }
    ::umask(saved);
}

// A share that refuses chmod (and chown, and attributes) still takes the file.
TEST_F(HeldFolder, RefusedModeGroupAndAttributesAreNoFailure) {
    for (const bool named : {false, true}) {
        for (const bool old : {false, true}) {
            SCOPED_TRACE(std::string(named ? "named" : "unnamed") + (old ? ", replacing" : ", new"));
            fs::remove(ball("ball_s50c.csv"));
            if (old) dir.write("ntbl/COND/STANDARD/ball/ball_s50c.csv", "old");
            FailingCalls calls;
            if (named) calls.failFrom(Call::OpenUnnamed, 1, EOPNOTSUPP);
            calls.failFrom(Call::Chmod, 1, EPERM);
            calls.failFrom(Call::Chown, 1, EPERM);
            calls.failFrom(Call::SetXattr, 1, EPERM);
            EXPECT_EQ(run(calls).result, R::Registered);
            EXPECT_EQ(readFile(ball("ball_s50c.csv")).substr(0, 6), "[COND]");
            EXPECT_EQ(listFolder(ball()), std::vector<std::string>{"ball_s50c.csv"});
        }
    }
}

// Dies at the rename, with the full temporary named beside the old file.
class KilledAtRename final : public FailingCalls {
public:
    // SIGKILL cannot be caught, so no destructor and no cleanup runs in the child.
    int renameat(int, const char*, int, const char*) override {
        ::raise(SIGKILL);
        return -1;
    }
};

TEST_F(HeldFolder, LeftoverOfAKilledRunIsRemovedByTheNextRegistration) {
    dir.write("ntbl/COND/STANDARD/ball/ball_s50c.csv", "old");
    const pid_t pid = ::fork();
    // _exit leaves without running the parent's test teardown a second time; its exit code 1 fails
    // the signal check below.
    if (pid == 0) {
        KilledAtRename calls;
        (void)run(calls);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    std::vector<std::string> left = listFolder(ball());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(isTemporary(left[0])) << left[0];
    EXPECT_EQ(readFile(ball("ball_s50c.csv")), "old");

    EXPECT_EQ(run().result, R::Registered);
    EXPECT_EQ(listFolder(ball()), std::vector<std::string>{"ball_s50c.csv"});
}

// A temporary that a live registration holds is never taken for a leftover;
// another user's leftover is not this user's to remove.
TEST_F(HeldFolder, HeldOrForeignTemporaryIsNeverRemoved) {
    const std::string held = dir.write("ntbl/COND/STANDARD/ball/.vorlix-Held00.tmp", "being written");
    const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // flock belongs to the open file description, so this lock holds against another open of the
    // file even within this one process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const std::string stale = dir.write("ntbl/COND/STANDARD/ball/.vorlix-Stale0.tmp", "left");
    std::vector<std::string> expected = {".vorlix-Held00.tmp", "ball_s50c.csv"};
    if (::geteuid() == 0) {
        const std::string foreign = dir.write("ntbl/COND/STANDARD/ball/.vorlix-Other0.tmp", "theirs");
        ASSERT_EQ(::chown(foreign.c_str(), kNobody, kNobody), 0);
        // Keeps the sorted order of the listing: Held00, Other0, then the condition file. The
        // unlocked Stale0 is absent because the run has to remove it.
        expected.insert(expected.begin() + 1, ".vorlix-Other0.tmp");
    }
    EXPECT_EQ(run().result, R::Registered);
    EXPECT_EQ(listFolder(ball()), expected);
    EXPECT_EQ(readFile(held), "being written");
    ::close(fd);
    (void)stale;
}

}  // namespace
}  // namespace vorlix::testing
