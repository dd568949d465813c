// SPDX-License-Identifier: MIT
// The history at the edges its limits and its copy meet: room made by
// pruning to exactly the limit, a settings file of exactly its longest, and
// a copy the disk does not take.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "history/history_limits.h"
#include "history_safety_fixture.h"
#include "scoped_env.h"

namespace vorlix {
namespace {

using testing::HistoryCalls;
using testing::HistorySafety;
using testing::readFile;

// Three versions of 10 bytes under a total of 20 or 19: pruning the oldest
// makes room to exactly the limit, so no second one goes with it.
TEST_F(HistorySafety, PruningStopsOnceTheTotalIsExactlyTheLimit) {
    struct Case {
        std::uint64_t total;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {20, {"bbbbbbbbbb", "aaaaaaaaaa"}},
        {19, {"bbbbbbbbbb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        std::filesystem::remove_all(dir.str("history"));
        HistoryOptions options;
        options.limits.totalBytes = c.total;
        dir.write("ntbl/cond.csv", "0123456789");
        auto store = openStore(options);
        ASSERT_NE(store, nullptr);
        for (const char* content : {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc"})
            ASSERT_NE(replace(store.get(), content).result, KeepResult::Failed);
        EXPECT_EQ(versions(*store), c.kept);
    }
}

// A history.conf of exactly 64 KiB is read; one byte more is passed over,
// and says so.
TEST(HistoryLimitsFile, IsReadUpToExactlyItsLongest) {
    const testing::ScopedEnv versions("VORLIX_HISTORY_VERSIONS", std::nullopt);
    const testing::ScopedEnv bytes("VORLIX_HISTORY_BYTES", std::nullopt);
    constexpr std::size_t kLongest = std::size_t{64} << 10;
    for (const std::size_t size : {kLongest, kLongest + 1}) {
        SCOPED_TRACE(size);
        const testing::TempDir dir;
        std::string text = "versions = 3\n";
        text += '#';
        text.append(size - text.size() - 1, 'x');
        text += '\n';
        ASSERT_EQ(text.size(), size);
        dir.write("history.conf", text);
        const HistorySettings s = readHistorySettings(dir.str());
        if (size == kLongest) {
            EXPECT_EQ(s.limits.versionsPerDestination, 3u);
            EXPECT_TRUE(s.ignored.empty());
        } else {
            EXPECT_EQ(s.limits.versionsPerDestination, 10u);
            EXPECT_EQ(s.ignored, std::vector<std::string>{dir.str() + "/history.conf"});
        }
    }
}

// A version copied at once (no link, no clone) whose sync fails is no
// version: it would be listed, and lost with the next power cut.
TEST_F(HistorySafety, AFailingSyncOfAVersionCopiedAtOnceKeepsNothing) {
    dir.write("ntbl/cond.csv", "the old conditions");
    HistoryCalls calls;
    calls.failUnnamedSync = true;
    auto store = openCopyingStore(&calls);
    ASSERT_NE(store, nullptr);
    const KeepOutcome kept = keepDestination(*store);
    EXPECT_EQ(kept.result, KeepResult::Failed);
    EXPECT_EQ(kept.error, EIO);
    EXPECT_TRUE(store->list(destination).versions.empty());
}

// The old file cannot be read while it is kept: no version is made whose
// sum or seal tells of the bytes read before the failure.
TEST_F(HistorySafety, AReadErrorOfTheOldFileKeepsNothing) {
    struct Case {
        const char* name;
        bool link;
        int kernelCopyError;  // 0: the kernel copies; EOPNOTSUPP: read and write
        bool readFails;
    };
    const Case cases[] = {
        {"linked", true, 0, true},
        {"copied by reading", false, EOPNOTSUPP, true},
        {"copied by the kernel", false, EIO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.str("history"));
        dir.write("ntbl/cond.csv", "the old conditions");
        HistoryCalls calls;
        calls.kernelCopyError = c.kernelCopyError;
        HistoryOptions options;
        options.allowLink = c.link;
        options.calls = &calls;
        auto store = openStore(options);
        ASSERT_NE(store, nullptr);
        if (c.readFails) calls.failFrom(testing::FailingCalls::Call::Read, 1, EIO);
        const KeepOutcome kept = keepDestination(*store);
        EXPECT_EQ(kept.result, KeepResult::Failed);
        EXPECT_EQ(kept.error, EIO);
        EXPECT_TRUE(store->list(destination).versions.empty());
    }
}

// The old file is written to while it is copied: the copy, which may hold
// some of each, is made again; a file that never stays still is not kept.
TEST_F(HistorySafety, AFileWrittenToWhileItIsCopiedIsCopiedAgain) {
    class Calls : public HistoryCalls {
    public:
        std::string path;
        int writesLeft = 0;
        int cloneFile(int, int) override {
            errno = EOPNOTSUPP;
            return -1;
        }
        ssize_t copyFileRange(int from, loff_t* fromOffset, int to, loff_t* toOffset,
                              std::size_t size) override {
            const ssize_t n = HistoryCalls::copyFileRange(from, fromOffset, to, toOffset, size);
            if (n > 0 && writesLeft > 0) {
                --writesLeft;
                std::ofstream(path, std::ios::binary | std::ios::trunc) << "changed " << writesLeft;
            }
            return n;
        }
    };
    for (const int writes : {1, 3}) {
        SCOPED_TRACE(writes);
        std::filesystem::remove_all(dir.str("history"));
        dir.write("ntbl/cond.csv", "the old conditions");
        Calls calls;
        calls.path = destination;
        calls.writesLeft = writes;
        auto store = openCopyingStore(&calls);
        ASSERT_NE(store, nullptr);
        const KeepOutcome kept = keepDestination(*store);
        if (writes == 1) {
            ASSERT_EQ(kept.result, KeepResult::Kept);
            EXPECT_EQ(versions(*store), std::vector<std::string>{"changed 0"});
        } else {
            EXPECT_EQ(kept.result, KeepResult::Failed);
            EXPECT_EQ(kept.error, EAGAIN);
            EXPECT_TRUE(store->list(destination).versions.empty());
            EXPECT_TRUE(building().empty());
        }
    }
}

// The folder made in the history for a new destination is synced only once
// the new file is on disk, and a failure of that sync keeps nothing.
TEST_F(HistorySafety, ANewDestinationsFolderIsSyncedAfterTheNewFile) {
    class Order : public HistoryCalls {
    public:
        std::vector<std::string>* log;
        const char* what;
        ino_t root = 0;
        bool failRootSync = false;
        Order(std::vector<std::string>* l, const char* w) : log(l), what(w) {}
        ssize_t pwrite(int f, const void* d, std::size_t n, off_t o) override {
            // A registration that writes for a while: its worker gets its work done meanwhile.
            if (std::string_view(what) == "new") ::usleep(100000);
            return HistoryCalls::pwrite(f, d, n, o);
        }
        int fsync(int f) override {
            struct stat st {};
            if (::fstat(f, &st) == 0 && S_ISREG(st.st_mode) && std::string_view(what) == "new")
                log->push_back("new file");
            if (st.st_ino == root && S_ISDIR(st.st_mode)) {
                log->push_back("history root");
                if (failRootSync) {
                    errno = EIO;
                    return -1;
                }
            }
            return HistoryCalls::fsync(f);
        }
    };
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "its sync fails" : "synced");
        std::filesystem::remove_all(dir.str("history"));
        dir.write("ntbl/cond.csv", "old");
        ASSERT_EQ(0, ::chmod(destination.c_str(), 0644));
        std::vector<std::string> log;
        Order registration(&log, "new");
        Order history(&log, "history");
        history.failRootSync = fails;
        HistoryOptions options;
        options.calls = &history;
        auto store = openStore(options);
        ASSERT_NE(store, nullptr);
        struct stat root {};
        ASSERT_EQ(0, ::stat(dir.str("history").c_str(), &root));
        history.root = root.st_ino;
        const KeptVersion kept = replace(store.get(), "new", registration);
        EXPECT_EQ(readFile(destination), "new");
        ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
        EXPECT_EQ(log, (std::vector<std::string>{"new file", "history root"}));
        if (fails) {
            EXPECT_EQ(kept.result, KeepResult::Failed);
            EXPECT_EQ(kept.error, EIO);
            EXPECT_TRUE(store->list(destination).versions.empty());
        } else {
            EXPECT_EQ(kept.result, KeepResult::Kept);
            EXPECT_EQ(versions(*store), std::vector<std::string>{"old"});
        }
    }
}

// The folder a version is built in must hold its record for good before the
// version is named: a sync of it that fails keeps nothing.
TEST_F(HistorySafety, AFailingSyncOfTheBuildingFolderKeepsNothing) {
    class Calls : public HistoryCalls {
    public:
        std::set<int> building;
        int openat(int folder, const char* path, int flags, mode_t mode) override {
            const int fd = HistoryCalls::openat(folder, path, flags, mode);
            if (fd >= 0 && (flags & O_DIRECTORY) != 0 && std::string_view(path).starts_with("t-"))
                building.insert(fd);
            return fd;
        }
        int fsync(int fd) override {
            if (building.count(fd) != 0) {
                errno = EIO;
                return -1;
            }
            return HistoryCalls::fsync(fd);
        }
        int close(int fd) override {
            building.erase(fd);
            return HistoryCalls::close(fd);
        }
    } calls;
    dir.write("ntbl/cond.csv", "the old conditions");
    HistoryOptions options;
    options.calls = &calls;
    auto store = openStore(options);
    ASSERT_NE(store, nullptr);
    const KeepOutcome kept = keepDestination(*store);
    EXPECT_EQ(kept.result, KeepResult::Failed);
    EXPECT_EQ(kept.error, EIO);
    EXPECT_TRUE(store->list(destination).versions.empty());
    EXPECT_TRUE(building().empty());
}

// A version started but never completed has no record: committed, it would
// be a version nobody can read or restore. It stays out of the history.
TEST_F(HistorySafety, AVersionWithoutItsRecordIsNotCommitted) {
    dir.write("ntbl/cond.csv", "the old conditions");
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    const int old = ::open(destination.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(old, 0);
    KeepOutcome started;
    {
        std::optional<PendingVersion> version =
            store->start({old, destination, "/in/cut.csv", "/in/calc.csv"}, true, started);
        ASSERT_TRUE(version.has_value());
        const KeepOutcome committed = store->commit(*version);
        EXPECT_NE(committed.result, KeepResult::Kept);
        EXPECT_EQ(committed.error, EINVAL);
    }
    ::close(old);
    const HistoryListing listing = store->list(destination);
    EXPECT_TRUE(listing.versions.empty());
    EXPECT_TRUE(listing.unreadable.empty());
    EXPECT_TRUE(building().empty());
}

}  // namespace
}  // namespace vorlix
