// SPDX-License-Identifier: MIT
#include "platform/temporaries.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace vorlix::testing {
namespace {

// Runs `body` in a child process that has installed the cleanup, and returns
// how the child ended. `body` reports readiness through `ready` when asked,
// so that the parent can signal it at that moment.
class Child {
public:
    explicit Child(const std::function<void(int ready)>& body) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGXFSZ}) ::signal(sig, SIG_DFL);
            const rlimit noCore{0, 0};  // SIGQUIT would dump one
            ::setrlimit(RLIMIT_CORE, &noCore);
            body(ready[1]);
            ::_exit(0);
        }
        ::close(ready[1]);
        ready_ = ready[0];
    }
    ~Child() {
        if (ready_ >= 0) ::close(ready_);
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool waitReady() {
        char byte = 0;
        return ::read(ready_, &byte, 1) == 1;
    }
    void signal(int sig) const { ::kill(pid_, sig); }
    int status() {
        int status = -1;
        if (::waitpid(pid_, &status, 0) == pid_) waited_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    int ready_ = -1;
    bool waited_ = false;
};

void tellReady(int ready) {
    if (::write(ready, "r", 1) != 1) ::_exit(90);
}

// Makes `name` in `folder` and holds it; the child waits for its signal.
void holdAndWait(const std::string& folder, const char* name, int ready, bool release) {
    installTemporaryCleanup();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (dir < 0 || fd < 0) ::_exit(91);
    struct stat st {};
    LiveTemporary live;
    if (::fstat(fd, &st) != 0 || !live.hold(dir, name, st.st_dev, st.st_ino)) ::_exit(92);
    if (release) live.release();
    tellReady(ready);
    for (;;) ::pause();
}

TEST(TemporaryCleanup, EndingSignalRemovesHeldTemporariesAndStillEndsTheProcess) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(::strsignal(sig));
        TempDir dir;
        Child child([&](int ready) { holdAndWait(dir.str(), ".vorlix-abcdef.tmp", ready, false); });
        ASSERT_TRUE(child.waitReady());
        ASSERT_EQ(listFolder(dir.str()), std::vector<std::string>{".vorlix-abcdef.tmp"});
        child.signal(sig);
        const int status = child.status();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(listFolder(dir.str()), std::vector<std::string>{});
    }
}

TEST(TemporaryCleanup, ReleasedTemporaryIsNotRemoved) {
    TempDir dir;
    Child child([&](int ready) { holdAndWait(dir.str(), "renamed-meanwhile", ready, true); });
    ASSERT_TRUE(child.waitReady());
    child.signal(SIGTERM);
    const int status = child.status();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(listFolder(dir.str()), std::vector<std::string>{"renamed-meanwhile"});
}

// The name was taken over meanwhile (renamed away, and another file given the
// name): the cleanup removes only the file it holds, never someone else's.
TEST(TemporaryCleanup, NameThatNowStandsForAnotherFileIsLeftAlone) {
    TempDir dir;
    const std::string folder = dir.str();
    Child child([&](int ready) {
        installTemporaryCleanup();
        const int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int fd = ::openat(at, "held", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        struct stat st {};
        LiveTemporary live;
        if (at < 0 || fd < 0 || ::fstat(fd, &st) != 0 || !live.hold(at, "held", st.st_dev, st.st_ino))
            ::_exit(92);
        const int other = ::openat(at, "colleague's", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (other < 0 || ::renameat(at, "colleague's", at, "held") != 0) ::_exit(93);
        tellReady(ready);
        for (;;) ::pause();
    });
    ASSERT_TRUE(child.waitReady());
    child.signal(SIGTERM);
    const int status = child.status();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(listFolder(dir.str()), std::vector<std::string>{"held"});
}

// Started under nohup, the program must still outlive the hangup.
TEST(TemporaryCleanup, SignalIgnoredAtStartStaysIgnored) {
    Child child([&](int) {
        ::signal(SIGHUP, SIG_IGN);
        installTemporaryCleanup();
        ::raise(SIGHUP);
        ::_exit(7);
    });
    const int status = child.status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

// A file-size limit is a failing write (EFBIG), as a full disk is, not the
// end of the process.
TEST(TemporaryCleanup, FileSizeLimitMakesTheWriteFail) {
    TempDir dir;
    const std::string path = dir.str("big");
    Child child([&](int) {
        installTemporaryCleanup();
        const rlimit small{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(93);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::vector<char> data(8192, 'x');
        const ssize_t first = ::write(fd, data.data(), data.size());  // up to the limit
        const ssize_t second = ::write(fd, data.data(), data.size());
        ::_exit(first == 4096 && second < 0 && errno == EFBIG ? 0 : 94);
    });
    const int status = child.status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace vorlix::testing
