// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "failing_calls.h"
#include "platform/writeback.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

TEST(Writeback, StartsTheStepsEachWriteCompleted) {
    constexpr std::uint64_t kStep = 100;
    struct Case {
        std::uint64_t begin;
        std::uint64_t end;
        ByteRange range;
    };
    const Case cases[] = {
        {0, 99, {}},             // within the first step
        {0, 100, {0, 100}},      // ends exactly on a step
        {90, 110, {0, 100}},     // crosses one boundary
        {100, 150, {}},          // begins on a boundary, ends within
        {150, 420, {100, 300}},  // crosses three boundaries at once
        {420, 420, {}},          // nothing written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.begin << ".." << c.end);
        EXPECT_EQ(writebackRange(c.begin, c.end, kStep), c.range);
    }
    // Writes in pieces start every byte of whole steps exactly once.
    std::uint64_t started = 0;
    for (std::uint64_t at = 0; at < 1000; at += 7) {
        const ByteRange r = writebackRange(at, at + 7, kStep);
        if (r.length == 0) continue;
        EXPECT_EQ(r.offset, started);
        started = r.offset + r.length;
    }
    EXPECT_EQ(started, 1000u);
}

// It runs after every write of a replacement file: it may neither move the
// file offset nor leave an errno behind, nor mind a descriptor it cannot use.
TEST(Writeback, ChangesNothingTheWriterSees) {
    TempDir dir;
    const std::string path = dir.str("f");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string piece(3 << 20, 'x');
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        errno = EINTR;
        startWriteback(fd, (i + 1) * piece.size(), piece.size());
        EXPECT_EQ(errno, EINTR);
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>((i + 1) * piece.size()));
    }
    ASSERT_EQ(::close(fd), 0);
    EXPECT_EQ(readFile(path), piece + piece + piece + piece);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::write(pipeFds[1], "ab", 2), 2);
    errno = 0;
    startWriteback(pipeFds[1], 2, 2);
    startWriteback(-1, 2, 2);
    EXPECT_EQ(errno, 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// A sync is asked for each time a step was written, and every one asked for
// is made before finish() returns: its failure, which the system reports only
// once, reaches finish().
TEST(BackgroundSync, SyncsEachStepAndTellsItsFailure) {
    TempDir dir;
    const int fd = ::open(dir.str("f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    FailingCalls calls;
    calls.failFrom(FailingCalls::Call::Fdatasync, 3, EIO);  // the third sync fails
    BackgroundSync sync(calls, 1000);
    const std::string piece(600, 'x');
    std::vector<int> results;
    for (int i = 0; i < 8; ++i) {  // a request after every second piece
        ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        sync.written(fd, piece.size());
        results.push_back(sync.finish());
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 0, EIO, 0, EIO}));
    EXPECT_EQ(calls.uses(FailingCalls::Call::Fdatasync), 4);
    ::close(fd);
}

TEST(BackgroundSync, SmallFileStartsNoThreadAndNoSync) {
    TempDir dir;
    const int fd = ::open(dir.str("f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    FailingCalls calls;
    calls.failFrom(FailingCalls::Call::Fdatasync, 1, EIO);
    BackgroundSync sync(calls);
    sync.written(fd, 1 << 20);
    EXPECT_EQ(sync.finish(), 0);
    EXPECT_EQ(calls.uses(FailingCalls::Call::Fdatasync), 0);
    ::close(fd);
}

// Syncs that one thread makes one after another: the first failure is the
// one to report, for the system reports a failed writeback only once and a
// later sync may then succeed.
TEST(BackgroundSync, KeepsTheFirstFailureOfOneThread) {
    class CountedSyncs final : public SystemCalls {
    public:
        int fdatasync(int) override {
            const std::lock_guard<std::mutex> lock(mutex_);
            const int n = ++made_;
            changed_.notify_all();
            if (n == 1 || n == 2) {
                errno = n == 1 ? EIO : ENOSPC;
                return -1;
            }
            return 0;
        }
        void waitFor(int n) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return made_ >= n; });
        }

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        int made_ = 0;
    };
    CountedSyncs calls;
    BackgroundSync sync(calls, 100);
    for (int i = 1; i <= 3; ++i) {
        sync.written(-1, 100);
        calls.waitFor(i);
    }
    EXPECT_EQ(sync.finish(), EIO);
}

}  // namespace
}  // namespace vorlix::testing
