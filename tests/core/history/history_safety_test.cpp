// SPDX-License-Identifier: MIT
// The history under the attacks of a shared folder: a colleague's link, an
// interrupted run, a clock stepped back, a full disk, files edited by hand.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "failing_calls.h"
#include "history/history_keeper.h"
#include "history/history_limits.h"
#include "history/history_store.h"
#include "platform/replacement_file.h"
#include "platform/sha256.h"
#include "temp_dir.h"

namespace vorlix {
namespace {

using testing::FailingCalls;
using testing::readFile;
using testing::TempDir;

// The history's own calls, with the faults these tests need.
class HistoryCalls : public FailingCalls {
public:
    std::set<int> unnamed;         // descriptors of unnamed files made
    bool failUnnamedSync = false;  // an fsync of such a file fails (EIO)
    std::string failOpenOf;        // an open of a path ending so fails with openError
    int openError = 0;
    std::function<void()> atRename;  // called before each rename
    int kernelCopyError = 0;         // copy_file_range and FICLONE fail so; 0: as the system does
    std::vector<std::string> order;  // "sync-new", "history-write" as they happen
    int openat(int folder, const char* path, int flags, mode_t mode) override {
        if (!failOpenOf.empty() && std::string_view(path).ends_with(failOpenOf)) {
            errno = openError;
            return -1;
        }
        const int fd = FailingCalls::openat(folder, path, flags, mode);
        if (fd >= 0 && (flags & O_TMPFILE) == O_TMPFILE) unnamed.insert(fd);
        return fd;
    }
    int fsync(int fd) override {
        if (failUnnamedSync && unnamed.count(fd) != 0) {
            errno = EIO;
            return -1;
        }
        return FailingCalls::fsync(fd);
    }
    int close(int fd) override {
        unnamed.erase(fd);
        return FailingCalls::close(fd);
    }
    int cloneFile(int to, int from) override {
        if (kernelCopyError == 0) return FailingCalls::cloneFile(to, from);
        errno = EOPNOTSUPP;
        return -1;
    }
    ssize_t copyFileRange(int from, loff_t* fromOffset, int to, loff_t* toOffset, std::size_t size) override {
        if (kernelCopyError == 0) return FailingCalls::copyFileRange(from, fromOffset, to, toOffset, size);
        errno = kernelCopyError;
        return -1;
    }
    int renameat(int fromFolder, const char* from, int toFolder, const char* to) override {
        if (atRename) atRename();
        return FailingCalls::renameat(fromFolder, from, toFolder, to);
    }
};

std::string bytesOf(const HeldVersion& held) {
    std::string out;
    char buffer[4096];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(held.data(), buffer, sizeof buffer, at)) > 0; at += n)
        out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

class HistorySafety : public ::testing::Test {
protected:
    HistorySafety() {
        folder = dir.mkdir("ntbl");
        destination = folder + "/cond.csv";
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~HistorySafety() override { ::close(fd); }

    std::unique_ptr<HistoryStore> openStore(HistoryOptions options = {}) {
        int error = 0;
        auto store = HistoryStore::open(dir.str("history"), std::move(options), error);
        EXPECT_NE(store, nullptr) << std::strerror(error);
        return store;
    }
    // One registration over the destination, the old file kept in `store`.
    KeptVersion replace(HistoryStore* store, const std::string& content,
                        SystemCalls& calls = SystemCalls::real(), bool* committed = nullptr) {
        HistoryKeeper keeper(store, store ? 0 : EACCES, "/in/cut.csv", "/in/calc.csv");
        keeper.aim(destination);
        auto file = ReplacementFile::open(fd, "cond.csv", calls, &keeper);
        EXPECT_NE(file, nullptr) << std::strerror(errno);
        if (!file) return {};
        file->write(content);
        const bool ok = file->commit();
        if (committed != nullptr) *committed = ok;
        EXPECT_TRUE(ok) << std::strerror(file->error());
        file.reset();
        return keeper.kept();
    }
    std::vector<std::string> versions(const HistoryStore& store) {
        std::vector<std::string> out;
        for (const HistoryVersion& v : store.list(destination).versions) {
            int error = 0;
            const auto held = store.openVersion(destination, v.number, error);
            out.push_back(held ? bytesOf(*held) : "unreadable " + std::to_string(error));
        }
        return out;
    }
    // The one destination folder of the store.
    std::filesystem::path storeFolder() {
        for (const auto& f : std::filesystem::directory_iterator(dir.str("history")))
            if (f.is_directory()) return f.path();
        return {};
    }
    // Entries of the store's destination folders that are not versions.
    std::vector<std::string> building() {
        std::vector<std::string> names;
        for (const auto& f : std::filesystem::directory_iterator(dir.str("history")))
            if (f.is_directory())
                for (const auto& e : std::filesystem::directory_iterator(f.path()))
                    if (!e.path().filename().string().starts_with("v-")) names.push_back(e.path().string());
        return names;
    }

    TempDir dir;
    std::string folder;
    std::string destination;
    int fd = -1;
};

struct LinkCase {
    const char* name;
    mode_t mode;
    bool secondLink;
    bool otherOwner;
    bool linked;
};

TEST_F(HistorySafety, OnlyAFileNobodyElseCanChangeIsKeptByLink) {
    const LinkCase cases[] = {
        {"own, private", 0644, false, false, true},
        {"group may write", 0664, false, false, false},
        {"others may write", 0646, false, false, false},
        {"a colleague's hard link", 0644, true, false, false},
        {"another owner", 0644, false, true, false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.str("history"));
        std::filesystem::remove(dir.str("colleague"));
        dir.write("ntbl/cond.csv", "old bytes\r\n");
        ASSERT_EQ(0, ::chmod(destination.c_str(), c.mode));
        if (c.secondLink) {
            ASSERT_EQ(0, ::link(destination.c_str(), dir.str("colleague").c_str()));
        }
        if (c.otherOwner) {
            ASSERT_EQ(0, ::chown(destination.c_str(), 12345, 12345));
        }
        struct stat old {};
        ASSERT_EQ(0, ::stat(destination.c_str(), &old));
        auto store = openStore();
        const KeptVersion kept = replace(store.get(), "new\r\n");
        ASSERT_EQ(kept.result, KeepResult::Kept);
        const auto listing = store->list(destination);
        ASSERT_EQ(listing.versions.size(), 1u);
        EXPECT_EQ(listing.versions[0].record.linked, c.linked);
        const auto data = storeFolder() / kept.id / "data";
        struct stat version {};
        ASSERT_EQ(0, ::stat(data.c_str(), &version)) << data;
        EXPECT_EQ(version.st_ino == old.st_ino, c.linked);
        if (!c.linked) {
            EXPECT_EQ(version.st_mode & 0777, 0600u);
        }
        // What a colleague writes through his link afterwards never reaches the version.
        if (c.secondLink)
            std::ofstream(dir.str("colleague"), std::ios::binary | std::ios::trunc) << "forged bytes";
        EXPECT_EQ(versions(*store), std::vector<std::string>{"old bytes\r\n"});
    }
}

TEST_F(HistorySafety, AVersionRewrittenToTheSameSizeIsDamaged) {
    dir.write("ntbl/cond.csv", "speed=1200\r\n");
    HistoryOptions options;
    options.allowLink = false;
    auto store = openStore(options);
    const KeptVersion kept = replace(store.get(), "new\r\n");
    ASSERT_EQ(kept.result, KeepResult::Kept);
    const auto listing = store->list(destination);
    ASSERT_EQ(listing.versions.size(), 1u);
    Sha256 sum;
    sum.update("speed=1200\r\n");
    EXPECT_EQ(listing.versions[0].record.sha256, sum.hex());
    const auto data = storeFolder() / kept.id / "data";
    std::ofstream(data, std::ios::binary | std::ios::trunc) << "speed=9900\r\n";  // same size
    int error = 0;
    const auto held = store->openVersion(destination, 1, error);
    ASSERT_TRUE(held.has_value()) << error;
    EXPECT_EQ(held->verify(error), VerifyResult::Damaged);
}

// Signals after the version was started and before the rename: the run ends,
// its building entry is cleaned at the next start, and no real version goes.
TEST_F(HistorySafety, InterruptedRegistrationsNeverPruneARealVersion) {
    HistoryOptions options;
    options.limits.versionsPerDestination = 2;
    dir.write("ntbl/cond.csv", "v1");
    {
        auto store = openStore(options);
        ASSERT_EQ(replace(store.get(), "v2").result, KeepResult::Kept);
        ASSERT_EQ(replace(store.get(), "v3").result, KeepResult::Kept);
        ASSERT_EQ(versions(*store), (std::vector<std::string>{"v2", "v1"}));
    }
    int runs = 0;
    for (const char* step :
         {"data", "record", "data", "record", "data", "record", "data", "record", "data", "record"})
        for (const int signal : {SIGINT, SIGKILL}) {
            SCOPED_TRACE(std::string(step) + " " + std::to_string(signal));
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                HistoryOptions child = options;
                child.afterStep = [step, signal](std::string_view at) {
                    if (at == step) ::raise(signal);
                };
                int error = 0;
                auto store = HistoryStore::open(dir.str("history"), child, error);
                (void)replace(store.get(), "never");
                ::_exit(3);
            }
            int status = 0;
            ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            ++runs;
            EXPECT_EQ(readFile(destination), "v3");
            auto store = openStore(options);
            EXPECT_EQ(versions(*store), (std::vector<std::string>{"v2", "v1"}));
            EXPECT_TRUE(building().empty()) << building().front();
        }
    EXPECT_EQ(runs, 20);
}

TEST_F(HistorySafety, AClockSteppedBackNeverMakesTheNewestVersionTheOldest) {
    HistoryOptions options;
    options.limits.versionsPerDestination = 2;
    std::int64_t clock = 2000000000000000000;
    options.clock = [&clock] { return clock -= 3600000000000; };  // an hour earlier each time
    dir.write("ntbl/cond.csv", "a");
    auto store = openStore(options);
    for (const char* content : {"b", "c", "d"})
        ASSERT_EQ(replace(store.get(), content).result, KeepResult::Kept);
    EXPECT_EQ(versions(*store), (std::vector<std::string>{"c", "b"}));
}

// The registration comes first: the history's copy is made once the new file
// is on disk, and a copy that fails is said (2020), never a failed registration.
TEST_F(HistorySafety, ACopyThatFailsIsReportedAndTheRegistrationGoesOn) {
    struct Fault {
        const char* name;
        FailingCalls::Call call;
        int error;
        int kernelCopyError;
    };
    const Fault faults[] = {{"no room", FailingCalls::Call::Write, ENOSPC, EOPNOTSUPP},
                            {"no room for the kernel's copy", FailingCalls::Call::Fallocate, ENOSPC, ENOSPC},
                            {"no descriptors", FailingCalls::Call::OpenUnnamed, EMFILE, 0},
                            {"unreadable old file", FailingCalls::Call::Read, EIO, EOPNOTSUPP}};
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        dir.write("ntbl/cond.csv", std::string(100000, 'o'));
        HistoryCalls calls;
        calls.failFrom(f.call, 1, f.error);
        calls.kernelCopyError = f.kernelCopyError;
        HistoryOptions options;
        options.allowLink = false;
        options.calls = &calls;
        std::filesystem::remove_all(dir.str("history"));
        auto store = openStore(options);
        bool committed = false;
        const KeptVersion kept = replace(store.get(), "new", SystemCalls::real(), &committed);
        EXPECT_TRUE(committed);
        EXPECT_EQ(readFile(destination), "new");
        EXPECT_TRUE(kept.replaced);
        EXPECT_EQ(kept.result, KeepResult::Failed);
        EXPECT_EQ(kept.error, f.error);
        EXPECT_TRUE(kept.notKept());
        EXPECT_TRUE(store->list(destination).versions.empty());
        EXPECT_TRUE(building().empty());
    }
}

TEST_F(HistorySafety, TheCopyIsMadeOnlyOnceTheNewFileIsOnDisk) {
    // Watches the replacement's fsync of the new file and the history's first write.
    class Order : public FailingCalls {
    public:
        std::vector<std::string>* log;
        const char* what;
        explicit Order(std::vector<std::string>* l, const char* w) : log(l), what(w) {}
        ssize_t write(int f, const void* d, std::size_t n) override {
            log->push_back(std::string(what) + " write");
            return FailingCalls::write(f, d, n);
        }
        ssize_t pwrite(int f, const void* d, std::size_t n, off_t o) override {
            log->push_back(std::string(what) + " write");
            // A registration that writes for a while: a copy beside it would be made meanwhile.
            if (std::string_view(what) == "new") ::usleep(200000);
            return FailingCalls::pwrite(f, d, n, o);
        }
        int fsync(int f) override {
            struct stat st {};
            if (::fstat(f, &st) == 0 && S_ISREG(st.st_mode)) log->push_back(std::string(what) + " sync");
            return FailingCalls::fsync(f);
        }
        int cloneFile(int, int) override {
            errno = EOPNOTSUPP;  // as on ext4: a real copy
            return -1;
        }
        ssize_t copyFileRange(int from, loff_t* fromOffset, int to, loff_t* toOffset,
                              std::size_t size) override {
            log->push_back(std::string(what) + " write");
            return FailingCalls::copyFileRange(from, fromOffset, to, toOffset, size);
        }
    };
    std::vector<std::string> log;
    Order registration(&log, "new");
    Order history(&log, "history");
    dir.write("ntbl/cond.csv", "old");
    HistoryOptions options;
    options.allowLink = false;
    options.calls = &history;
    auto store = openStore(options);
    ASSERT_EQ(replace(store.get(), "new", registration).result, KeepResult::Kept);
    const auto firstHistoryWrite = std::find(log.begin(), log.end(), "history write");
    const auto newSynced = std::find(log.begin(), log.end(), "new sync");
    ASSERT_NE(firstHistoryWrite, log.end());
    ASSERT_NE(newSynced, log.end());
    EXPECT_LT(newSynced - log.begin(), firstHistoryWrite - log.begin()) << ::testing::PrintToString(log);
}

// The old file is summed beside the writing and copied only at the rename:
// a colleague's write in place meanwhile is what the version keeps, with its sum.
TEST_F(HistorySafety, AnOldFileWrittenInPlaceMeanwhileIsKeptAsItIsAtTheRename) {
    dir.write("ntbl/cond.csv", std::string(300000, 'o'));
    ASSERT_EQ(0, ::chown(destination.c_str(), 12345, 12345));  // another's: copied, not linked
    HistoryCalls calls;
    calls.kernelCopyError = EOPNOTSUPP;  // no clone: summed early, copied late
    HistoryOptions options;
    options.calls = &calls;
    auto store = openStore(options);
    HistoryKeeper keeper(store.get(), 0, "c", "k");
    keeper.aim(destination);
    auto file = ReplacementFile::open(fd, "cond.csv", SystemCalls::real(), &keeper);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("new"));
    ::usleep(200000);  // the early sum is done
    const std::string colleague = std::string(299999, 'c') + "!";
    std::fstream(destination, std::ios::binary | std::ios::in | std::ios::out) << colleague;
    ASSERT_TRUE(file->commit());
    file.reset();
    ASSERT_EQ(keeper.kept().result, KeepResult::Kept);
    EXPECT_EQ(versions(*store), std::vector<std::string>{colleague});
    int error = 0;
    const auto held = store->openVersion(destination, 1, error);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->verify(error), VerifyResult::Intact);
}

TEST_F(HistorySafety, AnOldFileThatCannotBeOpenedIsReplacedAndSaidNotKept) {
    for (const int error : {EACCES, EMFILE}) {
        SCOPED_TRACE(error);
        dir.write("ntbl/cond.csv", "old");
        // Root reads every file: the kernel's refusal comes through the seam.
        auto store = openStore();
        // The replacement may still write in the folder: only the old file's opens fail.
        struct ReadRefused : FailingCalls {
            int error = 0;
            int openat(int f, const char* path, int flags, mode_t mode) override {
                if (std::string_view(path) == "cond.csv" && (flags & O_ACCMODE) == O_RDONLY) {
                    errno = error;
                    return -1;
                }
                return FailingCalls::openat(f, path, flags, mode);
            }
        } refused;
        refused.error = error;
        bool committed = false;
        const KeptVersion kept = replace(store.get(), "new", refused, &committed);
        EXPECT_TRUE(committed);
        EXPECT_EQ(readFile(destination), "new");
        EXPECT_TRUE(kept.notKept());
        EXPECT_EQ(kept.error, error);
    }
}

TEST_F(HistorySafety, SecondRunOfTheSameUserLeavesALiveTemporaryAlone) {
    dir.write("ntbl/cond.csv", "old");
    HistoryCalls calls;
    calls.failFrom(FailingCalls::Call::OpenUnnamed, 1, EOPNOTSUPP);  // named temporaries, as on NFS
    bool cleaned = false;
    calls.atRename = [&] {
        // Another registration into the same folder starts now and cleans leftovers.
        if (cleaned) return;
        cleaned = true;
        auto other = ReplacementFile::open(fd, "other.csv");
        ASSERT_NE(other, nullptr);
    };
    auto store = openStore();
    bool committed = false;
    (void)replace(store.get(), "new", calls, &committed);
    EXPECT_TRUE(cleaned);
    EXPECT_TRUE(committed);
    EXPECT_EQ(readFile(destination), "new");
}

TEST_F(HistorySafety, ALiveBuildingEntryCountsInTheLimitAndADeadOneIsCleanedAtStart) {
    HistoryOptions options;
    options.limits.totalBytes = 100;
    dir.write("ntbl/cond.csv", std::string(60, 'a'));
    auto store = openStore(options);
    const int old = ::open(destination.c_str(), O_RDONLY | O_CLOEXEC);
    KeepOutcome started;
    std::optional<PendingVersion> live = store->start({old, destination, "c", "k"}, true, started);
    ASSERT_TRUE(live.has_value());
    ASSERT_TRUE(store->complete(*live, old, std::nullopt));
    // Another run's 50 bytes: 60 are being built, so they do not fit.
    const std::string other = dir.write("ntbl/other.csv", std::string(50, 'b'));
    const int second = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(store->keep({second, other, "c", "k"}).result, KeepResult::NoRoom);
    live.reset();
    EXPECT_EQ(store->keep({second, other, "c", "k"}).result, KeepResult::Kept);
    ::close(second);

    // A building entry whose run died: gone at the next start.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        KeepOutcome o;
        auto pending = store->start({old, destination, "c", "k"}, true, o);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ::close(old);
    EXPECT_EQ(building().size(), 1u);
    store = openStore(options);
    EXPECT_TRUE(building().empty());
}

TEST_F(HistorySafety, LimitsHoldAtTheirExactValues) {
    // 10 bytes each: a limit of exactly the bytes kept prunes nothing.
    for (const std::uint64_t total : {20u, 19u}) {
        SCOPED_TRACE(total);
        std::filesystem::remove_all(dir.str("history"));
        HistoryOptions options;
        options.limits.totalBytes = total;
        dir.write("ntbl/cond.csv", "0123456789");
        auto store = openStore(options);
        ASSERT_EQ(replace(store.get(), "abcdefghij").result, KeepResult::Kept);
        ASSERT_EQ(replace(store.get(), "ABCDEFGHIJ").result, KeepResult::Kept);
        EXPECT_EQ(store->list(destination).versions.size(), total == 20 ? 2u : 1u);
    }
    // A file of exactly the total limit is kept; one byte more is too large.
    for (const std::uint64_t size : {10u, 11u}) {
        SCOPED_TRACE(size);
        std::filesystem::remove_all(dir.str("history"));
        HistoryOptions options;
        options.limits.totalBytes = 10;
        dir.write("ntbl/cond.csv", std::string(size, 'x'));
        auto store = openStore(options);
        EXPECT_EQ(store->wouldKeep(size), size == 10 ? KeepResult::Kept : KeepResult::TooLarge);
        EXPECT_EQ(replace(store.get(), "n").result, size == 10 ? KeepResult::Kept : KeepResult::TooLarge);
    }
    // Exactly the number of versions allowed.
    std::filesystem::remove_all(dir.str("history"));
    HistoryOptions options;
    options.limits.versionsPerDestination = 3;
    auto store = openStore(options);
    for (const char* c : {"1", "2", "3"}) (void)replace(store.get(), c);
    EXPECT_EQ(store->list(destination).versions.size(), 3u);
    (void)replace(store.get(), "4");
    EXPECT_EQ(versions(*store), (std::vector<std::string>{"3", "2", "1"}));
}

TEST_F(HistorySafety, AFailingSyncOfTheCopyKeepsNothing) {
    dir.write("ntbl/cond.csv", "old");
    HistoryCalls calls;
    calls.failUnnamedSync = true;
    HistoryOptions options;
    options.allowLink = false;
    options.calls = &calls;
    auto store = openStore(options);
    const KeptVersion kept = replace(store.get(), "new");
    EXPECT_EQ(kept.result, KeepResult::Failed);
    EXPECT_EQ(kept.error, EIO);
    EXPECT_TRUE(store->list(destination).versions.empty());
}

TEST_F(HistorySafety, ASizeEditedByHandPrunesNothingAndIsUnreadable) {
    HistoryOptions options;
    options.limits.totalBytes = 1000;
    dir.write("ntbl/cond.csv", "v1");
    auto store = openStore(options);
    for (const char* c : {"v2", "v3", "v4"}) ASSERT_EQ(replace(store.get(), c).result, KeepResult::Kept);
    const HistoryListing before = store->list(destination);
    ASSERT_EQ(before.versions.size(), 3u);
    const auto record = storeFolder() / before.versions[2].id / "record";
    std::string text = readFile(record.string());
    text.replace(text.find("size=2\n"), 7, "size=99999999999\n");
    std::ofstream(record, std::ios::binary | std::ios::trunc) << text;

    ASSERT_EQ(replace(store.get(), "v5").result, KeepResult::Kept);
    const HistoryListing after = store->list(destination);
    EXPECT_EQ(after.unreadable, std::vector<std::string>{before.versions[2].id});
    EXPECT_EQ(versions(*store), (std::vector<std::string>{"v4", "v3", "v2"}));
    // Its place in the numbering stays: number 4 is that entry, unusable, not missing.
    int error = 0;
    EXPECT_FALSE(store->openVersion(destination, 4, error).has_value());
    EXPECT_EQ(error, EBADMSG);
}

TEST_F(HistorySafety, AnIoErrorReadingARecordIsAnUnusableVersion) {
    dir.write("ntbl/cond.csv", "old");
    HistoryCalls calls;
    HistoryOptions options;
    options.calls = &calls;
    auto store = openStore(options);
    ASSERT_EQ(replace(store.get(), "new").result, KeepResult::Kept);
    calls.failFrom(FailingCalls::Call::Read, 1, EIO);
    int error = 0;
    EXPECT_FALSE(store->openVersion(destination, 1, error).has_value());
    EXPECT_EQ(error, EIO);
}

TEST_F(HistorySafety, HistoryConfThatIsNoRegularFileIsIgnored) {
    const std::string config = dir.mkdir("config");
    ASSERT_EQ(0, ::mkfifo((config + "/history.conf").c_str(), 0600));
    HistorySettings fifo = readHistorySettings(config);  // would hang on a read
    EXPECT_EQ(fifo.limits.versionsPerDestination, 10u);
    EXPECT_EQ(fifo.ignored, std::vector<std::string>{config + "/history.conf"});
    ASSERT_EQ(0, ::unlink((config + "/history.conf").c_str()));
    ASSERT_EQ(0, ::symlink("/dev/zero", (config + "/history.conf").c_str()));
    const HistorySettings zero = readHistorySettings(config);  // would never end
    EXPECT_EQ(zero.limits.totalBytes, std::uint64_t{1} << 30);
    EXPECT_EQ(zero.ignored, std::vector<std::string>{config + "/history.conf"});
}

}  // namespace
}  // namespace vorlix
