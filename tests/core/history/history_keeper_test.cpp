// SPDX-License-Identifier: MIT
#include "history/history_keeper.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "failing_calls.h"
#include "platform/replacement_file.h"
#include "temp_dir.h"

namespace vorlix {
namespace {

using testing::FailingCalls;
using testing::listFolder;
using testing::readFile;
using testing::TempDir;

// The bytes of each version of `destination`, newest first.
std::vector<std::string> versionBytes(const HistoryStore& store, const std::string& destination) {
    std::vector<std::string> bytes;
    for (const HistoryVersion& v : store.list(destination).versions) {
        int error = 0;
        // Versions are opened by their number, counted from 1 for the newest. One kept between the
        // listing and this call would shift the numbers, so call this only while no replacement is
        // running.
        const auto held = store.openVersion(destination, v.number, error);
        EXPECT_TRUE(held.has_value()) << error;
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // noted above and the version skipped.
        if (!held) continue;
        std::string content;
        char buffer[4096];
        off_t at = 0;
        // The loop ends at 0, the end of the file, and also at -1. A read error thus shows up as
        // content that is too short for the caller's comparison.
        for (ssize_t n; (n = ::pread(held->data(), buffer, sizeof buffer, at)) > 0; at += n)
            content.append(buffer, static_cast<std::size_t>(n));
        bytes.push_back(content);
    }
    return bytes;
}

// The data of every building entry below the store's root ("t-…" folders with a record).
std::vector<std::string> buildingBytes(const std::string& root) {
    std::vector<std::string> bytes;
    for (const auto& folder : std::filesystem::directory_iterator(root)) {
        // The root holds a folder for each destination; plain files beside them are passed over.
        if (!folder.is_directory()) continue;
        for (const auto& e : std::filesystem::directory_iterator(folder.path()))
            if (e.path().filename().string().starts_with("t-") &&
                std::filesystem::exists(e.path() / "record"))
                bytes.push_back(readFile((e.path() / "data").string()));
    }
    // The order is that of the directory iterator, which is unspecified, so compare the result as
    // a list only where one entry at most is expected.
    return bytes;
}

// Calls a test's check at the rename, where the version must already be complete.
class RenameWatch : public FailingCalls {
public:
    std::function<void()> atRename;
    int renameat(int fromFolder, const char* from, int toFolder, const char* to) override {
        // The check runs before the real rename, while the old file is still in place under its
        // name. Without a check set, the call goes straight through.
        if (atRename) atRename();
        return FailingCalls::renameat(fromFolder, from, toFolder, to);
    }
};

// Gives each test a history, a folder "ntbl" for the destination and an open descriptor of that
// folder, which the replacement works through. A test that needs other limits or hooks changes the
// options and then opens the store again, since the one made in the constructor was opened with
// the defaults.
class HistoryKeeperTest : public ::testing::Test {
protected:
    HistoryKeeperTest() {
        folder = dir.mkdir("ntbl");
        destination = folder + "/cond.csv";
        int error = 0;
        store = HistoryStore::open(dir.str("history"), options, error);
        EXPECT_NE(store, nullptr) << error;
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~HistoryKeeperTest() override { ::close(fd); }

    // One replacement of the destination by `content`, the old file kept.
    KeptVersion replace(const std::string& content, SystemCalls& calls, bool* committed = nullptr) {
        // The keeper is declared before the file that is given a pointer to it, so it also
        // outlives that file on every way out.
        HistoryKeeper keeper(store.get(), 0, "/in/cut.csv", "/in/calc.csv");
        // The keeper has to know the full path before the file is opened with it; the replacement
        // itself gets only the folder's descriptor and the name.
        keeper.aim(destination);
        auto file = ReplacementFile::open(fd, "cond.csv", calls, &keeper);
        EXPECT_NE(file, nullptr);
        if (!file) return {};
        file->write(content);
        const bool ok = file->commit();
        // A commit that fails is no test failure here: tests that inject errors expect one and
        // look at this flag.
        if (committed != nullptr) *committed = ok;
        // The replacement is ended before the keeper is asked, so that kept() tells the outcome of
        // a finished one, committed or not.
        file.reset();
        return keeper.kept();
    }
    KeptVersion replace(const std::string& content) { return replace(content, SystemCalls::real()); }

    // Declared first and so destroyed last: the store goes before the folder it lies in.
    TempDir dir;
    std::string folder;
    std::string destination;
    HistoryOptions options;
    std::unique_ptr<HistoryStore> store;
    int fd = -1;
};

TEST_F(HistoryKeeperTest, OldBytesAreKeptBeforeTheRenameByLinkOrCopy) {
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "copy");
        options.allowLink = link;
        int error = 0;
        // A folder of its own for each way of keeping, so that the second round does not find the
        // version of the first.
        store = HistoryStore::open(dir.str(link ? "link" : "copy"), options, error);
        ASSERT_NE(store, nullptr);
        // Some 100 KB, with a line end and a tail of its own at the end: a copy cut short or with
        // its line ends changed would not compare equal.
        std::string old(100000, 'x');
        old += "\r\nold tail";
        dir.write("ntbl/cond.csv", old);
        RenameWatch calls;
        // Starts out non-empty, so that the check for an empty list below fails if the rename hook
        // was never called.
        std::vector<std::string> listedAtRename{"not called"};
        std::vector<std::string> builtAtRename;
        calls.atRename = [&] {
            // Complete on disk, but no version until the rename succeeded.
            listedAtRename = versionBytes(*store, destination);
            builtAtRename = buildingBytes(dir.str(link ? "link" : "copy"));
        };

        const KeptVersion kept = replace("new content", calls);

        EXPECT_TRUE(listedAtRename.empty());
        // Exactly one entry was being built, with its record written and the old bytes whole. Had
        // the run ended at this point, nothing of the old file would have been missing.
        EXPECT_EQ(builtAtRename, std::vector<std::string>{old});
        EXPECT_EQ(readFile(destination), "new content");
        EXPECT_TRUE(kept.replaced);
        EXPECT_EQ(kept.result, KeepResult::Kept);
        EXPECT_FALSE(kept.notKept());
        const HistoryListing listing = store->list(destination);
        ASSERT_EQ(listing.versions.size(), 1u);
        EXPECT_EQ(listing.versions[0].id, kept.id);
        EXPECT_EQ(listing.versions[0].record.linked, link);
        EXPECT_EQ(listing.versions[0].record.cuttingFile, "/in/cut.csv");
        // What replaced it is noted, so that a later change is seen.
        struct stat now {};
        ASSERT_EQ(0, ::stat(destination.c_str(), &now));
        ASSERT_TRUE(listing.versions[0].written.has_value());
        EXPECT_EQ(listing.versions[0].written->inode, static_cast<std::uint64_t>(now.st_ino));
        // The 11 bytes are those of "new content", the file now in place, not the size of the
        // version kept.
        EXPECT_EQ(listing.versions[0].written->size, 11u);
    }
}

TEST_F(HistoryKeeperTest, ANewFileKeepsNothing) {
    const KeptVersion kept = replace("first");
    EXPECT_FALSE(kept.replaced);
    // Nothing was there to lose, so the absence of a version is not reported as a failure to keep
    // one.
    EXPECT_FALSE(kept.notKept());
    EXPECT_TRUE(store->list(destination).versions.empty());
}

TEST_F(HistoryKeeperTest, AReplacementThatFailsTakesItsVersionWithIt) {
    dir.write("ntbl/cond.csv", "old");
    // The first error comes while the new content is written, the second when it is to take the
    // old file's name. In both cases the old file must stay and no version may appear, or the
    // history would list a replacement that never took place.
    for (const FailingCalls::Call call : {FailingCalls::Call::Write, FailingCalls::Call::Rename}) {
        FailingCalls calls;
        calls.failFrom(call, 1, ENOSPC);
        // Preset to the opposite of what is expected, so that only the commit itself can make the
        // check pass.
        bool committed = true;
        const KeptVersion kept = replace("new", calls, &committed);
        EXPECT_FALSE(committed);
        EXPECT_FALSE(kept.replaced);
        EXPECT_EQ(readFile(destination), "old");
        EXPECT_TRUE(store->list(destination).versions.empty());
    }
}

TEST_F(HistoryKeeperTest, AFileTooLargeIsReplacedAndReportedNotKept) {
    options.limits.totalBytes = 10;
    int error = 0;
    store = HistoryStore::open(dir.str("small"), options, error);
    // These 19 bytes are over the limit of 10. The limit stops the keeping but not the
    // replacement, so notKept() is what tells the caller that the old content is gone.
    dir.write("ntbl/cond.csv", "more than ten bytes");
    bool committed = false;
    const KeptVersion kept = replace("new", SystemCalls::real(), &committed);
    EXPECT_TRUE(committed);
    EXPECT_EQ(readFile(destination), "new");
    EXPECT_EQ(kept.result, KeepResult::TooLarge);
    EXPECT_TRUE(kept.notKept());
}

TEST_F(HistoryKeeperTest, AFileReplacedMeanwhileIsKeptAsWell) {
    dir.write("ntbl/cond.csv", "old");
    HistoryKeeper keeper(store.get(), 0, "/in/cut.csv", "/in/calc.csv");
    keeper.aim(destination);
    auto file = ReplacementFile::open(fd, "cond.csv", SystemCalls::real(), &keeper);
    ASSERT_NE(file, nullptr);
    file->write("mine");
    // A colleague's program replaces the file while this one writes.
    dir.write("ntbl/theirs.tmp", "theirs");
    // The rename puts a different file under the name after this replacement was opened, so what
    // the commit replaces is no longer the file that was there at the start.
    ASSERT_EQ(0, std::rename((folder + "/theirs.tmp").c_str(), destination.c_str()));
    ASSERT_TRUE(file->commit());
    file.reset();
    EXPECT_EQ(keeper.kept().result, KeepResult::Kept);
    const std::vector<std::string> kept = versionBytes(*store, destination);
    // "old" was there at the opening and "theirs" at the commit, and neither may be lost. The set
    // leaves the order to the check of number 1 below.
    EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()), (std::set<std::string>{"old", "theirs"}));
    int error = 0;
    const auto held = store->openVersion(destination, 1, error);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->version().id, keeper.kept().id);  // the one this replacement put aside
}

TEST_F(HistoryKeeperTest, ConcurrentReplacementsKeepEveryReplacedVersion) {
    // A file first looked at and then replaced by another writer is kept twice: room for all.
    options.limits.versionsPerDestination = 100;
    int error = 0;
    store = HistoryStore::open(dir.str("many"), options, error);
    ASSERT_NE(store, nullptr);
    dir.write("ntbl/cond.csv", "initial");
    constexpr int kWriters = 6;
    std::vector<std::thread> writers;
    std::vector<int> folders(kWriters);
    for (int i = 0; i < kWriters; ++i) {
        // Each its own open of the folder, as separate runs have.
        folders[static_cast<std::size_t>(i)] = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The number and the descriptor are captured by value, because the loop variable changes
        // while the threads run.
        writers.emplace_back([this, i, at = folders[static_cast<std::size_t>(i)]] {
            HistoryKeeper keeper(store.get(), 0, "cut", "calc");
            keeper.aim(destination);
            auto file = ReplacementFile::open(at, "cond.csv", SystemCalls::real(), &keeper);
            ASSERT_NE(file, nullptr);
            file->write(std::string(50000, static_cast<char>('a' + i)));
            // Losing the race against another writer is no error: every commit has to succeed.
            EXPECT_TRUE(file->commit()) << std::strerror(file->error());
        });
    }
    // All writers must be done before their folder descriptors are closed and before the versions
    // are read by number.
    for (auto& w : writers) w.join();
    for (const int at : folders) ::close(at);
    std::vector<std::string> all = versionBytes(*store, destination);
    // The content written last was replaced by nobody, so it is in no version and is added from
    // the destination itself.
    all.push_back(readFile(destination));
    // Each content by its first byte, checked whole.
    std::set<char> found;
    for (const std::string& bytes : all) {
        EXPECT_TRUE(bytes == "initial" || bytes == std::string(50000, bytes.front())) << bytes.size();
        found.insert(bytes.front());
    }
    // Writers 0 to 5 write a to f, and i stands for "initial". The set folds together contents
    // that were kept twice, so a missing letter means a lost version.
    EXPECT_EQ(found, (std::set<char>{'a', 'b', 'c', 'd', 'e', 'f', 'i'}));
}

// A registration killed while it keeps the old file: the file stays as it was,
// no version is listed, and the next replacement keeps it whole.
TEST_F(HistoryKeeperTest, KilledWhileKeepingLeavesTheFileAndNoVersion) {
    dir.write("ntbl/cond.csv", "old");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The hook is set in the child only; after the fork the parent has its own copy of the
        // options and the store. The child must open the store again for the hook to be in it.
        options.afterStep = [](std::string_view at) {
            if (at == "record") ::raise(SIGKILL);
        };
        int error = 0;
        store = HistoryStore::open(dir.str("history"), options, error);
        (void)replace("new");
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    // A child that is never killed ends with exit status 3, which is not a signal, so a hook that
    // did not fire fails here.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(readFile(destination), "old");
    // No temporary file of the killed run is left beside the destination.
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"cond.csv"});
    EXPECT_TRUE(store->list(destination).versions.empty());

    EXPECT_EQ(replace("newer").result, KeepResult::Kept);
    EXPECT_EQ(versionBytes(*store, destination), std::vector<std::string>{"old"});
    // What the killed run left in the history is gone too.
    for (const auto& destinationFolder : std::filesystem::directory_iterator(dir.str("history"))) {
        // Entries being built are named "t-", finished ones begin with v. The parent's store was
        // opened before the child ran, so the clearing up has to come from its later calls and not
        // from opening it.
        if (!destinationFolder.is_directory()) continue;
        for (const auto& e : std::filesystem::directory_iterator(destinationFolder.path()))
            EXPECT_EQ(e.path().filename().string()[0], 'v') << e.path();
    }
}

}  // namespace
}  // namespace vorlix
