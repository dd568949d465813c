// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "instance_channel.h"
#include "qt_text.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

// The running window behind another one, with a server for it.
class RaiseChannel : public ::testing::Test {
protected:
    void SetUp() override {
        running.setWindowTitle(QStringLiteral("running"));
        other.setWindowTitle(QStringLiteral("other"));
        running.show();
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_FALSE(running.isActiveWindow());
    }

    QString socketPath() const { return toQString(dir.str("Vorlix.exe.socket")); }

    TempDir dir;
    QWidget running;
    QWidget other;
};

TEST_F(RaiseChannel, RequestBringsTheRunningWindowToTheFront) {
    RaiseServer server(socketPath(), running);
    ASSERT_TRUE(server.isListening());
    QSignalSpy raised(&server, &RaiseServer::raised);

    EXPECT_TRUE(askToRaise(socketPath()));
    EXPECT_TRUE(raised.wait(5000));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&running));
    EXPECT_EQ(raised.count(), 1);
}

TEST_F(RaiseChannel, TakesOverTheSocketOfACopyThatDied) {
    const std::string stale = dir.write("Vorlix.exe.socket", "");
    RaiseServer server(socketPath(), running);
    EXPECT_TRUE(server.isListening());
    QSignalSpy raised(&server, &RaiseServer::raised);
    EXPECT_TRUE(askToRaise(socketPath()));
    EXPECT_TRUE(raised.wait(5000));
}

TEST_F(RaiseChannel, AnythingButTheRequestRaisesNothing) {
    RaiseServer server(socketPath(), running);
    QSignalSpy raised(&server, &RaiseServer::raised);
    QLocalSocket peer;
    peer.connectToServer(socketPath());
    ASSERT_TRUE(peer.waitForConnected(2000));
    peer.write("raise the window, please\n");
    ASSERT_TRUE(peer.waitForBytesWritten(2000));
    // The server reads the request's length, finds no request and hangs up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(raised.count(), 0);
    EXPECT_FALSE(running.isActiveWindow());
}

// A peer that sends nothing, or not the whole request, holds a descriptor
// only until the server's timeout.
TEST_F(RaiseChannel, SilentPeerIsDroppedAfterTheTimeout) {
    RaiseServer server(socketPath(), running, nullptr, 100);
    QSignalSpy raised(&server, &RaiseServer::raised);
    for (const char* sent : {"", "rai"}) {
        SCOPED_TRACE(sent);
        QLocalSocket peer;
        peer.connectToServer(socketPath());
        ASSERT_TRUE(peer.waitForConnected(2000));
        if (*sent != '\0') {
            peer.write(sent);
            ASSERT_TRUE(peer.waitForBytesWritten(2000));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 5000));
    }
    EXPECT_EQ(raised.count(), 0);
}

// Connects to `path` without blocking, retrying while the queue is full; -1
// after `deadline`. Only system calls: it runs in a forked child.
int connectTo(const std::string& path, std::chrono::steady_clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
        ::close(fd);
        if (errno != EAGAIN) return -1;
        ::usleep(500);
    }
    return -1;
}

// Leaves this process `headroom` free descriptors until the object goes.
class FewDescriptors {
public:
    explicit FewDescriptors(int headroom) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        // Fill the gaps below the highest, so that the limit alone says how many are free.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            if (fd > highest) {
                ::close(fd);
                break;
            }
            fillers_.push_back(fd);
        }
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(highest + 1 + headroom);
        ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~FewDescriptors() {
        ::setrlimit(RLIMIT_NOFILE, &saved_);
        for (int fd : fillers_) ::close(fd);
    }
    FewDescriptors(const FewDescriptors&) = delete;
    FewDescriptors& operator=(const FewDescriptors&) = delete;

    bool ok() const { return ok_; }
    const rlimit& saved() const { return saved_; }

private:
    rlimit saved_{};
    std::vector<int> fillers_;
    bool ok_ = false;
};

// About 1,100 connections at once, far beyond the descriptors the server has
// left: accept fails, and the server must keep listening and serve the raise
// that comes after them.
TEST_F(RaiseChannel, RequestAfterAFloodBeyondTheDescriptorLimitStillArrives) {
    RaiseServer server(socketPath(), running, nullptr, 100);
    ASSERT_TRUE(server.isListening());
    QSignalSpy raised(&server, &RaiseServer::raised);
    const std::string path = dir.str("Vorlix.exe.socket");
    // A request with descriptors to spare first. It also lets a sanitizer build
    // check the server's calls now: its checks need descriptors of their own.
    ASSERT_TRUE(askToRaise(socketPath()));
    ASSERT_TRUE(raised.wait(5000));
    {
        QLocalSocket silent;
        silent.connectToServer(socketPath());
        ASSERT_TRUE(silent.waitForConnected(2000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.state() == QLocalSocket::UnconnectedState; }, 5000));
    }
    {
        FewDescriptors few(8);
        ASSERT_TRUE(few.ok());
        const pid_t flood = ::fork();
        ASSERT_GE(flood, 0);
        if (flood == 0) {
            // Never outlives the test, whatever becomes of it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setrlimit(RLIMIT_NOFILE, &few.saved());
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // Silent peers that stay, more than the server has descriptors for,
            // then many that go at once, then the request.
            for (int i = 0; i < 32; ++i)
                if (connectTo(path, deadline) < 0) ::_exit(1);
            for (int i = 0; i < 1100; ++i) {
                const int fd = connectTo(path, deadline);
                if (fd < 0) ::_exit(1);
                ::close(fd);
            }
            const int fd = connectTo(path, deadline);
            if (fd < 0 || ::write(fd, kRaiseRequest.data(), kRaiseRequest.size()) < 0) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        EXPECT_TRUE(raised.wait(20000));
        ::kill(flood, SIGKILL);
        int status = 0;
        ::waitpid(flood, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the flood gave up with status " << WEXITSTATUS(status);
    }
    EXPECT_EQ(raised.count(), 2);
    EXPECT_TRUE(server.isListening());
    EXPECT_TRUE(askToRaise(socketPath()));
    EXPECT_TRUE(raised.wait(5000));
}

TEST_F(RaiseChannel, NobodyListeningIsNoFailure) {
    EXPECT_FALSE(askToRaise(socketPath(), 200));
    dir.write("Vorlix.exe.socket", "");  // what a killed copy leaves behind
    EXPECT_FALSE(askToRaise(socketPath(), 200));
}

}  // namespace
}  // namespace vorlix::testing
