// SPDX-License-Identifier: MIT
// The history's limits at their exact values, and its own files edited by
// hand or turned into something else.
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "history_safety_fixture.h"

namespace vorlix {
namespace {

using testing::FailingCalls;
using testing::HistoryCalls;
using testing::HistorySafety;
using testing::readFile;

// The destination starts with content of its own, and each replace puts the content then in place
// aside as a version. The versions therefore trail the writes by one: the last content written is
// the current file and counts towards no limit.
TEST_F(HistorySafety, LimitsHoldAtTheirExactValues) {
    // 10 bytes each: a limit of exactly the bytes kept prunes nothing.
    for (const std::uint64_t total : {20u, 19u}) {
        SCOPED_TRACE(total);
        // Versions left by the round before would count towards the new total, so each round
        // begins without a history.
        std::filesystem::remove_all(dir.str("history"));
        HistoryOptions options;
        options.limits.totalBytes = total;
        dir.write("ntbl/cond.csv", "0123456789");
        auto store = openStore(options);
        ASSERT_EQ(replace(store.get(), "abcdefghij").result, KeepResult::Kept);
        ASSERT_EQ(replace(store.get(), "ABCDEFGHIJ").result, KeepResult::Kept);
        // The versions are 0123456789 and abcdefghij, 20 bytes together. Under 20 both stay; under
        // 19 the older one goes, which leaves 10.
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
        // wouldKeep judges by the size alone, before anything is replaced, and must agree with
        // what the replacement on the next line really does.
        EXPECT_EQ(store->wouldKeep(size), size == 10 ? KeepResult::Kept : KeepResult::TooLarge);
        // What is measured is the file put aside, 10 or 11 bytes of x, not the single byte that
        // replaces it.
        EXPECT_EQ(replace(store.get(), "n").result, size == 10 ? KeepResult::Kept : KeepResult::TooLarge);
    }
    // Exactly the number of versions allowed.
    std::filesystem::remove_all(dir.str("history"));
    HistoryOptions options;
    options.limits.versionsPerDestination = 3;
    auto store = openStore(options);
    // The loop above left "n" at the destination, so these three replacements keep n, 1 and 2:
    // exactly three versions. The fourth keeps 3 and pushes n out, which leaves 3, 2, 1.
    for (const char* c : {"1", "2", "3"}) (void)replace(store.get(), c);
    EXPECT_EQ(store->list(destination).versions.size(), 3u);
    (void)replace(store.get(), "4");
    EXPECT_EQ(versions(*store), (std::vector<std::string>{"3", "2", "1"}));
}

TEST_F(HistorySafety, AFailingSyncOfTheCopyKeepsNothing) {
    dir.write("ntbl/cond.csv", "old");
    HistoryCalls calls;
    calls.failUnnamedSync = true;
    auto store = openCopyingStore(&calls);
    const KeptVersion kept = replace(store.get(), "new");
    // The error of the sync must come out as the reason, and the copy must not be listed: its
    // bytes are not known to be on disk.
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
    // Versions are listed newest first, so index 2 is the oldest, v1.
    const auto record = storeFolder() / before.versions[2].id / "record";
    std::string text = readFile(record.string());
    // The 7 is the length of "size=2\n", newline included. Were the new number believed, the total
    // would be far over 1000 and the next pruning would throw away good versions.
    text.replace(text.find("size=2\n"), 7, "size=99999999999\n");
    std::ofstream(record, std::ios::binary | std::ios::trunc) << text;

    ASSERT_EQ(replace(store.get(), "v5").result, KeepResult::Kept);
    const HistoryListing after = store->list(destination);
    EXPECT_EQ(after.unreadable, std::vector<std::string>{before.versions[2].id});
    EXPECT_EQ(versions(*store), (std::vector<std::string>{"v4", "v3", "v2"}));
    // Its place in the numbering stays: number 4 is that entry, unusable, not missing.
    int error = 0;
    // With v4, v3 and v2 as numbers 1 to 3, the damaged v1 is number 4. EBADMSG tells that it is
    // there but its record cannot be used.
    EXPECT_FALSE(store->openVersion(destination, 4, error).has_value());
    EXPECT_EQ(error, EBADMSG);
}

TEST_F(HistorySafety, ARecordThatIsNoRegularFileIsNeverRead) {
    dir.write("ntbl/cond.csv", "old");
    auto store = openStore();
    const KeptVersion kept = replace(store.get(), "new");
    ASSERT_EQ(kept.result, KeepResult::Kept);
    const std::string record = (storeFolder() / kept.id / "record").string();
    // Read before the record is removed, so that the writer below offers a valid record: it can be
    // refused only for the kind of file it comes from.
    const std::string text = readFile(record);
    ASSERT_EQ(0, ::unlink(record.c_str()));
    ASSERT_EQ(0, ::mkfifo(record.c_str(), 0600));
    // Someone writes a record into the FIFO: what comes through it is never a record.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // A blocking open for writing waits until the other end is opened for reading. The child
        // may thus hang here for good, which is why the parent ends it with SIGKILL before waiting
        // for it.
        const int out = ::open(record.c_str(), O_WRONLY);
        (void)!::write(out, text.data(), text.size());
        ::sleep(2);
        ::_exit(0);
    }
    ::usleep(100000);
    const HistoryListing listing = store->list(destination);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    EXPECT_TRUE(listing.versions.empty());
    // The version is reported as unreadable rather than left out without a word.
    EXPECT_EQ(listing.unreadable, std::vector<std::string>{kept.id});
}

TEST_F(HistorySafety, AnIoErrorReadingARecordIsAnUnusableVersion) {
    dir.write("ntbl/cond.csv", "old");
    HistoryCalls calls;
    HistoryOptions options;
    options.calls = &calls;
    auto store = openStore(options);
    ASSERT_EQ(replace(store.get(), "new").result, KeepResult::Kept);
    // Set only after the version is kept, so that the failure strikes the reading of the record
    // and not the keeping.
    calls.failFrom(FailingCalls::Call::Read, 1, EIO);
    int error = 0;
    EXPECT_FALSE(store->openVersion(destination, 1, error).has_value());
    // The cause is passed on as it is: EIO for a failed read, as against EBADMSG for a record
    // whose content is wrong.
    EXPECT_EQ(error, EIO);
}

TEST_F(HistorySafety, HistoryConfThatIsNoRegularFileIsIgnored) {
    const std::string config = dir.mkdir("config");
    ASSERT_EQ(0, ::mkfifo((config + "/history.conf").c_str(), 0600));
    HistorySettings fifo = readHistorySettings(config);  // would hang on a read
    EXPECT_EQ(fifo.limits.versionsPerDestination, 10u);
    EXPECT_EQ(fifo.ignored, std::vector<std::string>{config + "/history.conf"});
    // Neither mkfifo nor symlink replaces an existing name, so the FIFO has to go first.
    ASSERT_EQ(0, ::unlink((config + "/history.conf").c_str()));
    ASSERT_EQ(0, ::symlink("/dev/zero", (config + "/history.conf").c_str()));
    const HistorySettings zero = readHistorySettings(config);  // would never end
    // 1 << 30 bytes is 1 GiB, the total that holds when no settings file is used, as 10 is the
    // number of versions.
    EXPECT_EQ(zero.limits.totalBytes, std::uint64_t{1} << 30);
    EXPECT_EQ(zero.ignored, std::vector<std::string>{config + "/history.conf"});
}

}  // namespace
}  // namespace vorlix
