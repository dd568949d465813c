// SPDX-License-Identifier: MIT
// The history under the attacks of a shared folder: a colleague's link, an
// interrupted run, a clock stepped back, a full disk.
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

using testing::bytesOf;
using testing::FailingCalls;
using testing::HistoryCalls;
using testing::HistorySafety;
using testing::readFile;

// One state of the old file before it is replaced: its mode, whether a second name points at its
// inode, whether another user owns it. The last field is the expected outcome: true when the
// version shares the old file's inode, false when it has to be a copy.
struct LinkCase {
    const char* name;
    mode_t mode;
    bool secondLink;
    bool otherOwner;
    bool linked;
};

// Needs the right to give files away, because the last case changes the owner to uid 12345 and
// asserts that this worked.
TEST_F(HistorySafety, OnlyAFileNobodyElseCanChangeIsKeptByLink) {
    // The first row is the one that may be linked. Each later row differs from it in a single
    // property, so a wrong result points at the condition that was missed.
    const LinkCase cases[] = {
        {"own, private", 0644, false, false, true},
        {"group may write", 0664, false, false, false},
        {"others may write", 0646, false, false, false},
        {"a colleague's hard link", 0644, true, false, false},
        {"another owner", 0644, false, true, false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a history, so the listing below holds exactly one version. The
        // second name goes too, because link() fails when its target already exists; both removals
        // accept a missing path.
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
        // Taken before the replacement: afterwards the destination name leads to the new file, and
        // the old inode number could no longer be read there.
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
        // A hard link shares the inode and a copy has its own, so this checks on disk what the
        // record claims.
        EXPECT_EQ(version.st_ino == old.st_ino, c.linked);
        if (!c.linked) {
            // A copy is private whatever the old mode was, for example 0600 from 0664. A linked
            // version is left out because it shares its mode, 0644 here, with the old inode.
            EXPECT_EQ(version.st_mode & 0777, 0600u);
        }
        // What a colleague writes through his link afterwards never reaches the version.
        if (c.secondLink)
            std::ofstream(dir.str("colleague"), std::ios::binary | std::ios::trunc) << "forged bytes";
        // Read after the write through the second name. That write truncates the old inode in
        // place, so a version that had been linked would now read "forged bytes".
        EXPECT_EQ(versions(*store), std::vector<std::string>{"old bytes\r\n"});
    }
}

TEST_F(HistorySafety, AVersionRewrittenToTheSameSizeIsDamaged) {
    // Rewritten in place, to the same size and with its time set back: a
    // link is caught by its sum, a copy by its seal.
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "linked" : "copied");
        std::filesystem::remove_all(dir.str("history"));
        dir.write("ntbl/cond.csv", "speed=1200\r\n");
        // Sets a mode that permits linking, whatever the umask gave. With a group-writable file
        // the store would copy even when allowLink is true, and the check of record.linked would
        // fail.
        ASSERT_EQ(0, ::chmod(destination.c_str(), 0644));
        HistoryOptions options;
        options.allowLink = link;
        auto store = openStore(options);
        const KeptVersion kept = replace(store.get(), "new\r\n");
        ASSERT_EQ(kept.result, KeepResult::Kept);
        const auto listing = store->list(destination);
        ASSERT_EQ(listing.versions.size(), 1u);
        const HistoryRecord& record = listing.versions[0].record;
        Sha256 sum;
        sum.update("speed=1200\r\n");
        EXPECT_EQ(record.linked, link);
        // The two kinds of version carry different evidence: a linked one has its sum at once and
        // no seal, a copied one has a seal and an empty sum.
        EXPECT_EQ(record.sha256, link ? sum.hex() : "");
        EXPECT_EQ(record.seal.has_value(), !link);
        const auto data = storeFolder() / kept.id / "data";
        struct stat before {};
        ASSERT_EQ(0, ::stat(data.c_str(), &before));
        // Both texts are 12 bytes long, so the size gives nothing away. Truncating keeps the
        // inode, so that does not either.
        std::ofstream(data, std::ios::binary | std::ios::trunc) << "speed=9900\r\n";
        // Puts back the access and modification times read before the write. The change time
        // cannot be set this way; the kernel moves it itself.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, data.c_str(), times, 0));
        int error = 0;
        const auto held = store->openVersion(destination, 1, error);
        // Opening the damaged version still succeeds. Only verify() tells that the bytes are not
        // the ones kept, so a caller has to ask it before using them.
        ASSERT_TRUE(held.has_value()) << error;
        EXPECT_EQ(held->verify(error), VerifyResult::Damaged);
    }
}

// A copy is sealed when kept and summed when first read back whole: from
// then on its sum vouches for it wherever it is copied. Copied elsewhere
// before that, nothing can tell that its bytes are the ones kept.
TEST_F(HistorySafety, ASealedVersionIsSummedAtItsFirstUseAndStaysUsableWhenMoved) {
    // Replaces the data file with a copy of itself: same path and same bytes, but a new inode, as
    // after a history folder was copied elsewhere.
    const auto moveData = [](const std::filesystem::path& data) {
        std::filesystem::copy_file(data, data.string() + ".moved");
        std::filesystem::rename(data.string() + ".moved", data);
    };
    for (const bool usedFirst : {true, false}) {
        SCOPED_TRACE(usedFirst ? "used before it was moved" : "moved before any use");
        std::filesystem::remove_all(dir.str("history"));
        dir.write("ntbl/cond.csv", "speed=1200\r\n");
        auto store = openCopyingStore();
        const KeptVersion kept = replace(store.get(), "new\r\n");
        ASSERT_EQ(kept.result, KeepResult::Kept);
        const auto data = storeFolder() / kept.id / "data";
        int error = 0;
        if (usedFirst) {
            const auto held = store->openVersion(destination, 1, error);
            ASSERT_TRUE(held.has_value()) << error;
            // This verify() is what turns the seal into a sum. The record is listed again
            // afterwards, and it then has the sum and no longer the seal.
            EXPECT_EQ(held->verify(error), VerifyResult::Intact);
            Sha256 sum;
            sum.update("speed=1200\r\n");
            const HistoryRecord record = store->list(destination).versions.at(0).record;
            EXPECT_EQ(record.sha256, sum.hex());
            EXPECT_FALSE(record.seal.has_value());
        }
        moveData(data);
        {
            const auto held = store->openVersion(destination, 1, error);
            ASSERT_TRUE(held.has_value()) << error;
            // The same bytes give two answers. With a sum in the record they are vouched for on
            // any inode; with only the seal the moved file counts as damaged, although the next
            // check shows its content unchanged.
            EXPECT_EQ(held->verify(error), usedFirst ? VerifyResult::Intact : VerifyResult::Damaged);
            EXPECT_EQ(bytesOf(*held), "speed=1200\r\n");
        }
        std::ofstream(data, std::ios::binary | std::ios::trunc) << "speed=9900\r\n";
        const auto held = store->openVersion(destination, 1, error);
        ASSERT_TRUE(held.has_value()) << error;
        // Damaged in both passes: after a first use the sum no longer matches, and without one the
        // seal was already broken by the move.
        EXPECT_EQ(held->verify(error), VerifyResult::Damaged);
        EXPECT_FALSE(std::filesystem::exists(storeFolder() / kept.id / "record.new"));
    }
}

// Signals after the version was started and before the rename: the run ends,
// its building entry is cleaned at the next start, and no real version goes.
TEST_F(HistorySafety, InterruptedRegistrationsNeverPruneARealVersion) {
    HistoryOptions options;
    // Two versions fill the limit, so a third one would push out "v1". A run that pruned before
    // its own version was finished would therefore lose a real version here.
    options.limits.versionsPerDestination = 2;
    dir.write("ntbl/cond.csv", "v1");
    {
        auto store = openStore(options);
        ASSERT_EQ(replace(store.get(), "v2").result, KeepResult::Kept);
        ASSERT_EQ(replace(store.get(), "v3").result, KeepResult::Kept);
        // Newest first. The parentheses around the braced list are needed because the preprocessor
        // would otherwise split the macro's arguments at its comma.
        ASSERT_EQ(versions(*store), (std::vector<std::string>{"v2", "v1"}));
    }
    int runs = 0;
    // Five rounds of two steps with two signals each give the 20 runs counted at the end. The
    // repetition lets anything a dead run leaves behind add up until it would touch the limit.
    for (const char* step :
         {"data", "record", "data", "record", "data", "record", "data", "record", "data", "record"})
        for (const int signal : {SIGINT, SIGKILL}) {
            SCOPED_TRACE(std::string(step) + " " + std::to_string(signal));
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            // The child must not return into the test: it would run the fixture's destructors and
            // the remaining checks a second time. It ends by the signal or, if the step is never
            // reached, by _exit(3).
            if (pid == 0) {
                // The hook is set on the child's own copy, so the stores the parent opens run to
                // their end without a signal.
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
            // An exit with status 3 means the signal was never raised, so the run was not
            // interrupted where intended and the case proves nothing.
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            ++runs;
            EXPECT_EQ(readFile(destination), "v3");
            // Opening the store does the cleaning, so it has to come before the look at
            // building().
            auto store = openStore(options);
            EXPECT_EQ(versions(*store), (std::vector<std::string>{"v2", "v1"}));
            // The streamed message is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(building().empty()) << building().front();
        }
    EXPECT_EQ(runs, 20);
}

// Replacing "a" by "b", "c" and "d" keeps "a", "b" and "c" in turn, each with an earlier time than
// the one before. Pruning by time would drop "c" as the oldest; the expected result drops "a", the
// first one kept.
TEST_F(HistorySafety, AClockSteppedBackNeverMakesTheNewestVersionTheOldest) {
    HistoryOptions options;
    options.limits.versionsPerDestination = 2;
    // In nanoseconds. The clock subtracts before it returns, so the first time given out is
    // 1999996400000000000. The store's clock refers to this variable, which is declared before the
    // store so that it outlives it.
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
    // One way for the copy to fail: the call that fails, its errno, and the error given to the
    // kernel's own copying. A zero in the last field leaves that copying as the system does it.
    struct Fault {
        const char* name;
        FailingCalls::Call call;
        int error;
        int kernelCopyError;
    };
    // EOPNOTSUPP for the kernel's copying sends the data through plain reads and writes, which is
    // how the Write and Read faults are reached. The descriptor fault strikes earlier, when the
    // copy's file is made, so it needs no such detour.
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
        std::filesystem::remove_all(dir.str("history"));
        auto store = openCopyingStore(&calls);
        bool committed = false;
        // Only the store works through the failing calls. The replacement gets the real ones, so a
        // failed commit could not be blamed on the injected fault.
        const KeptVersion kept = replace(store.get(), "new", SystemCalls::real(), &committed);
        EXPECT_TRUE(committed);
        EXPECT_EQ(readFile(destination), "new");
        // The outcome holds both facts: the old file was replaced, and it was not kept. The error
        // is the injected errno itself, so the reason reaches the user unchanged.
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
        // Shared by both observers, so positions in this one list give the order of events across
        // the replacement and the history.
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
            // Folders are synced through the same call. Only regular files are logged, so that a
            // folder's sync is not taken for that of the new file.
            if (::fstat(f, &st) == 0 && S_ISREG(st.st_mode)) log->push_back(std::string(what) + " sync");
            return FailingCalls::fsync(f);
        }
        int cloneFile(int, int) override {
            errno = EOPNOTSUPP;  // as on ext4: a real copy
            return -1;
        }
        ssize_t copyFileRange(int from, loff_t* fromOffset, int to, loff_t* toOffset,
                              std::size_t size) override {
            // Logged as a write like the others, because bytes copied by the kernel are just as
            // much a copy made too early.
            log->push_back(std::string(what) + " write");
            return FailingCalls::copyFileRange(from, fromOffset, to, toOffset, size);
        }
    };
    std::vector<std::string> log;
    Order registration(&log, "new");
    Order history(&log, "history");
    dir.write("ntbl/cond.csv", "old");
    auto store = openCopyingStore(&history);
    ASSERT_EQ(replace(store.get(), "new", registration).result, KeepResult::Kept);
    // find() gives the first entry, so a single history write ahead of the sync is enough to fail.
    // Both searches are checked against end() first, since a missing entry would otherwise make
    // the comparison meaningless.
    const auto firstHistoryWrite = std::find(log.begin(), log.end(), "history write");
    const auto newSynced = std::find(log.begin(), log.end(), "new sync");
    ASSERT_NE(firstHistoryWrite, log.end());
    ASSERT_NE(newSynced, log.end());
    // The leading :: is needed: inside vorlix, plain testing names vorlix::testing, not
    // GoogleTest's namespace.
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
    // The steps of replace() are written out here because the test has to act between write() and
    // commit().
    HistoryKeeper keeper(store.get(), 0, "c", "k");
    keeper.aim(destination);
    auto file = ReplacementFile::open(fd, "cond.csv", SystemCalls::real(), &keeper);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("new"));
    ::usleep(200000);  // the early sum is done
    // 299999 + 1 bytes, the same 300000 as before, so the size does not show that the file changed
    // after its early sum.
    const std::string colleague = std::string(299999, 'c') + "!";
    // Opening for both reading and writing does not truncate and keeps the inode. The temporary
    // stream is closed at the end of this statement, so the bytes are in the file before commit().
    std::fstream(destination, std::ios::binary | std::ios::in | std::ios::out) << colleague;
    ASSERT_TRUE(file->commit());
    file.reset();
    ASSERT_EQ(keeper.kept().result, KeepResult::Kept);
    EXPECT_EQ(versions(*store), std::vector<std::string>{colleague});
    int error = 0;
    const auto held = store->openVersion(destination, 1, error);
    ASSERT_TRUE(held.has_value());
    // Intact means the recorded evidence fits the colleague's bytes. A sum left over from the
    // early reading of the 'o' bytes would give Damaged.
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
            // A local class cannot use the enclosing function's automatic variables, so the loop's
            // error is handed over through this member.
            int error = 0;
            int openat(int f, const char* path, int flags, mode_t mode) override {
                // O_RDONLY is zero and cannot be tested as a bit; the access mode has to be masked
                // out and compared.
                if (std::string_view(path) == "cond.csv" && (flags & O_ACCMODE) == O_RDONLY) {
                    errno = error;
                    return -1;
                }
                return FailingCalls::openat(f, path, flags, mode);
            }
        } refused;
        refused.error = error;
        bool committed = false;
        // The refusal goes to the replacement's calls, not the store's, because the old file is
        // opened by name on the replacement's side.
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
    // Runs just before the real rename, while the named temporary is still in the folder. If the
    // second registration removed it as a leftover, the rename would find nothing and the commit
    // would fail.
    calls.atRename = [&] {
        // Another registration into the same folder starts now and cleans leftovers.
        if (cleaned) return;
        // Limits the second registration to the first rename, since the hook is called before each
        // one.
        cleaned = true;
        auto other = ReplacementFile::open(fd, "other.csv");
        ASSERT_NE(other, nullptr);
    };
    auto store = openStore();
    bool committed = false;
    (void)replace(store.get(), "new", calls, &committed);
    // Shows that the hook really ran. Without this check the test would also pass if the
    // replacement never reached renameat.
    EXPECT_TRUE(cleaned);
    EXPECT_TRUE(committed);
    EXPECT_EQ(readFile(destination), "new");
}

TEST_F(HistorySafety, ALiveBuildingEntryCountsInTheLimitAndADeadOneIsCleanedAtStart) {
    HistoryOptions options;
    // 60 bytes being built and 50 more make 110, over the limit; once the first entry is gone, the
    // 50 fit alone.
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
    // Dropping the pending version gives up its entry and its 60 bytes, so the same keep() that
    // found no room now succeeds.
    live.reset();
    EXPECT_EQ(store->keep({second, other, "c", "k"}).result, KeepResult::Kept);
    ::close(second);

    // A building entry whose run died: gone at the next start.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // SIGKILL runs no destructors, so the pending version cannot clean up after itself as
    // live.reset() did above.
    if (pid == 0) {
        KeepOutcome o;
        auto pending = store->start({old, destination, "c", "k"}, true, o);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ::close(old);
    // The entry must still be there at this point; otherwise the empty list below would not show
    // that opening a store removed it.
    EXPECT_EQ(building().size(), 1u);
    // The new store is opened before the assignment releases the old one, so the cleaning happens
    // while another store on the same folder is still open.
    store = openStore(options);
    EXPECT_TRUE(building().empty());
}

}  // namespace
}  // namespace vorlix
