// SPDX-License-Identifier: MIT
#include "history/history_store.h"

#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace vorlix {
namespace {

using testing::readFile;
using testing::TempDir;

// The old condition file as the registration holds it.
class OldFile {
public:
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the
    // descriptor is for the file under that name itself.
    explicit OldFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {
        // ASSERT can't be used in a constructor because it returns from the function. A failed
        // open is therefore only recorded, and fd_ stays at -1, which the destructor leaves alone.
        EXPECT_GE(fd_, 0) << path;
    }
    ~OldFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns the descriptor. A copy would close the same number a second time, when it
    // may already belong to another open file.
    OldFile(const OldFile&) = delete;
    OldFile& operator=(const OldFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// What the replacement does: a new inode renamed over the name.
void replaceByRename(const std::string& path, const std::string& content) {
    const std::string fresh = path + ".new";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the rename gives its bytes the real name.
    std::ofstream(fresh, std::ios::binary) << content;
    ASSERT_EQ(0, std::rename(fresh.c_str(), path.c_str()));
}

// pread() takes its own offset and leaves the descriptor's position alone, so the same version can
// be read again afterwards. The loop also ends on an error, which then shows as a string that is
// too short.
std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    off_t offset = 0;
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, offset)) > 0; offset += n)
        out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

// The one destination folder below the store's root.
std::filesystem::path onlyDestinationFolder(const std::string& root) {
    std::vector<std::filesystem::path> folders;
    for (const auto& e : std::filesystem::directory_iterator(root))
        if (e.is_directory()) folders.push_back(e.path());
    // Not fatal, because the function has to return a path. The fallback to the root below keeps
    // front() from being called on an empty vector.
    EXPECT_EQ(1u, folders.size());
    return folders.empty() ? std::filesystem::path(root) : folders.front();
}

// Each test gets its own folder with a condition file holding "old 0\r\n" and a path for a history
// that doesn't exist yet. Most tests fill the store through keepAndReplace() and then check it
// through list() and versionBytes().
class HistoryStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<HistoryStore> openStore(HistoryOptions options = {}) {
        int error = 0;
        auto store = HistoryStore::open(root(), std::move(options), error);
        EXPECT_NE(nullptr, store) << std::strerror(error);
        return store;
    }
    std::string root() const { return dir.str("history"); }

    // Registers `content` over the destination and keeps what it replaces.
    KeepOutcome keepAndReplace(HistoryStore& store, const std::string& content) {
        KeepOutcome outcome;
        {
            // The old file must be kept before the new one takes its name. The other way round,
            // the store would be given the bytes of the replacement.
            const OldFile old(dest);
            outcome = store.keep({old.fd(), dest, "/in/cut.csv", "/in/calc.csv"});
        }
        replaceByRename(dest, content);
        return outcome;
    }
    // Number 1 is the newest version. One that can't be opened is a recorded failure and gives an
    // empty string, so the empty optional is not read.
    std::string versionBytes(HistoryStore& store, int number) {
        int error = 0;
        const auto held = store.openVersion(dest, number, error);
        EXPECT_TRUE(held.has_value()) << number << " " << error;
        return held ? readAll(held->data()) : std::string();
    }

    TempDir dir;
    // Must stay after dir: members are initialised in the order of their declaration, and this one
    // writes its file into that folder.
    std::string dest = dir.write("ntbl/COND/STANDARD/ball/ball.csv", "old 0\r\n");
};

struct KeepPath {
    const char* name;
    bool allowLink;
    bool otherFileSystem;  // the history on /dev/shm, the condition file on the temp folder
    bool wantLinked;
};

class HistoryKeepPath : public HistoryStoreTest, public ::testing::WithParamInterface<KeepPath> {};

TEST_P(HistoryKeepPath, OldBytesSurviveTheReplacement) {
    std::string shm;
    std::string rootPath = root();
    if (GetParam().otherFileSystem) {
        shm = "/dev/shm/vorlix-history-XXXXXX";
        if (::mkdtemp(shm.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
        rootPath = shm + "/history";
        struct stat a {
        }, b{};
        ::stat(shm.c_str(), &a);
        ::stat(dest.c_str(), &b);
        // On one device a hard link would succeed and the case would test the wrong path.
        // GTEST_SKIP returns at once, so the folder, which lies outside the TempDir, is removed
        // first.
        if (a.st_dev == b.st_dev) {
            std::filesystem::remove_all(shm);
            GTEST_SKIP() << "/dev/shm is on the temp folder's file system";
        }
    }
    const std::string old = "[COND]\r\nwork-mat=S50C\r\n" + std::string(300000, 'x') + "\r\n";
    std::ofstream(dest, std::ios::binary | std::ios::trunc) << old;
    struct stat before {};
    ASSERT_EQ(0, ::stat(dest.c_str(), &before));
    {
        int error = 0;
        HistoryOptions options;
        options.allowLink = GetParam().allowLink;
        auto store = HistoryStore::open(rootPath, options, error);
        ASSERT_NE(nullptr, store) << error;
        KeepOutcome kept;
        {
            const OldFile file(dest);
            kept = store->keep({file.fd(), dest, "/in/cut.csv", "/in/calc.csv"});
        }
        ASSERT_EQ(KeepResult::Kept, kept.result) << std::strerror(kept.error);
        EXPECT_EQ(GetParam().wantLinked, kept.linked);
        const auto data = onlyDestinationFolder(rootPath) / kept.id / "data";
        struct stat version {};
        ASSERT_EQ(0, ::stat(data.c_str(), &version));
        // Inode numbers are unique only within one file system, so it takes the inode and the
        // device together to prove a link.
        EXPECT_EQ(GetParam().wantLinked, version.st_ino == before.st_ino && version.st_dev == before.st_dev);
        // A linked version shares the inode of the condition file and with it the mode, so the
        // mode can be checked only for a copy.
        if (!GetParam().wantLinked) {
            EXPECT_EQ(0600u, version.st_mode & 0777u) << "a copy is the user's alone";
        }

        replaceByRename(dest, "new\r\n");

        const auto held = store->openVersion(dest, 1, error);
        ASSERT_TRUE(held.has_value()) << error;
        EXPECT_EQ(old, readAll(held->data()));
        EXPECT_EQ(VerifyResult::Intact, held->verify(error));
        const HistoryRecord& r = held->version().record;
        EXPECT_EQ(dest, r.destination);
        EXPECT_EQ(old.size(), r.size);
        EXPECT_EQ("/in/cut.csv", r.cuttingFile);
        EXPECT_EQ("/in/calc.csv", r.calculationFile);
        EXPECT_EQ(GetParam().wantLinked, r.linked);
        EXPECT_EQ("new\r\n", readFile(dest));
    }
    if (!shm.empty()) std::filesystem::remove_all(shm);
}

// The third case allows links but expects none: a hard link can't cross file systems, so the store
// has to fall back to copying.
INSTANTIATE_TEST_SUITE_P(Paths, HistoryKeepPath,
                         ::testing::Values(KeepPath{"HardLink", true, false, true},
                                           KeepPath{"CopyByOption", false, false, false},
                                           KeepPath{"CopyAcrossFileSystems", true, true, false}),
                         [](const ::testing::TestParamInfo<KeepPath>& p) {
                             return std::string(p.param.name);
                         });

// Under the default options, turn i keeps the bytes of turn i-1, so 11 turns keep "old 0" to "old
// 10" and "old 0" is pruned. Version 1 is then "old 10" and version 10 is "old 1".
TEST_F(HistoryStoreTest, ElevenReplacementsKeepTheTenNewest) {
    auto store = openStore();
    for (int i = 1; i <= 11; ++i)
        ASSERT_EQ(KeepResult::Kept, keepAndReplace(*store, "old " + std::to_string(i) + "\r\n").result);
    const HistoryListing listing = store->list(dest);
    ASSERT_EQ(10u, listing.versions.size());
    EXPECT_TRUE(listing.unreadable.empty());
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(n, listing.versions[static_cast<std::size_t>(n) - 1].number);
        // Version 1 is what the last registration replaced.
        EXPECT_EQ("old " + std::to_string(11 - n) + "\r\n", versionBytes(*store, n));
    }
    EXPECT_EQ(10u, std::distance(std::filesystem::directory_iterator(onlyDestinationFolder(root())),
                                 std::filesystem::directory_iterator{}));
}

TEST_F(HistoryStoreTest, TotalLimitDropsTheOldestAndRefusesOneTooLarge) {
    HistoryOptions options;
    // With "old 0", a and b the store holds 7 + 100 + 100 = 207 bytes. Adding c makes 307;
    // dropping the 7 bytes leaves 300, still over 250, so a goes too and 200 remain.
    options.limits.totalBytes = 250;
    auto store = openStore(options);
    for (const char c : {'a', 'b', 'c', 'd'})
        ASSERT_EQ(KeepResult::Kept, keepAndReplace(*store, std::string(100, c)).result);
    // Kept: "old 0" (7 bytes), a, b, then c, which needs the room of the two oldest.
    ASSERT_EQ(2u, store->list(dest).versions.size());
    EXPECT_EQ(std::string(100, 'c'), versionBytes(*store, 1));
    EXPECT_EQ(std::string(100, 'b'), versionBytes(*store, 2));

    // At one byte over the whole limit this can't fit, whatever is dropped. The store has to see
    // that before it prunes, or b and c would be lost for nothing.
    replaceByRename(dest, std::string(251, 'z'));
    const OldFile old(dest);
    EXPECT_EQ(KeepResult::TooLarge, store->keep({old.fd(), dest, "c", "k"}).result);
    EXPECT_EQ(2u, store->list(dest).versions.size()) << "nothing pruned for a version not kept";
}

// There is room for one version, but the one held open outlives two prunings. The first three
// turns keep "old 0", "old 1" and "old 2"; the third drops "old 1" and skips "old 0", which held
// still reads.
TEST_F(HistoryStoreTest, PruningSkipsAVersionBeingRead) {
    HistoryOptions options;
    options.limits.versionsPerDestination = 1;
    auto store = openStore(options);
    ASSERT_EQ(KeepResult::Kept, keepAndReplace(*store, "old 1\r\n").result);
    {
        int error = 0;
        const auto held = store->openVersion(dest, 1, error);
        ASSERT_TRUE(held.has_value());
        ASSERT_EQ(KeepResult::Kept, keepAndReplace(*store, "old 2\r\n").result);
        ASSERT_EQ(KeepResult::Kept, keepAndReplace(*store, "old 3\r\n").result);
        const HistoryListing listing = store->list(dest);
        ASSERT_EQ(2u, listing.versions.size());
        EXPECT_EQ(held->version().id, listing.versions[1].id);
        EXPECT_EQ("old 0\r\n", readAll(held->data()));
        EXPECT_EQ(VerifyResult::Intact, held->verify(error));
    }
    // held has gone out of scope, so this turn may drop "old 0" along with "old 2", and the
    // destination is back at its limit of one.
    ASSERT_EQ(KeepResult::Kept, keepAndReplace(*store, "old 4\r\n").result);
    ASSERT_EQ(1u, store->list(dest).versions.size());
    EXPECT_EQ("old 3\r\n", versionBytes(*store, 1));
}

TEST_F(HistoryStoreTest, NoRoomWhenEveryVersionInTheWayIsRead) {
    HistoryOptions options;
    options.limits.totalBytes = 10;
    auto store = openStore(options);
    ASSERT_EQ(KeepResult::Kept, keepAndReplace(*store, "old 1\r\n").result);
    int error = 0;
    const auto held = store->openVersion(dest, 1, error);
    ASSERT_TRUE(held.has_value());
    const OldFile old(dest);
    // Two versions of 7 bytes make 14, over the limit of 10, and the only one that could be
    // dropped is held. The new one would fit alone, so the answer is NoRoom and not TooLarge.
    EXPECT_EQ(KeepResult::NoRoom, store->keep({old.fd(), dest, "c", "k"}).result);
    EXPECT_EQ(1u, store->list(dest).versions.size());
}

TEST_F(HistoryStoreTest, ConcurrentKeepersToOneDestinationKeepEveryVersion) {
    constexpr int kWriters = 4;
    constexpr int kEach = 5;
    HistoryOptions options;
    options.limits.versionsPerDestination = 100;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Each child opens its own store, so the writers meet only in the folders on disk. The
        // result travels in the exit code, because a failure recorded in the child would not reach
        // the parent, and _exit() skips the destructors of the parent's fixture.
        if (pid == 0) {
            int error = 0;
            auto store = HistoryStore::open(root(), options, error);
            int kept = 0;
            for (int i = 0; store && i < kEach; ++i) {
                const OldFile old(dest);
                kept += store->keep({old.fd(), dest, "cut" + std::to_string(w), "calc"}).result ==
                        KeepResult::Kept;
            }
            ::_exit(kept == kEach ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto store = openStore(options);
    const HistoryListing listing = store->list(dest);
    EXPECT_EQ(static_cast<std::size_t>(kWriters * kEach), listing.versions.size());
    EXPECT_TRUE(listing.unreadable.empty());
    std::set<std::string> ids;
    // The set drops duplicates, so equal sizes prove that no two writers got the same id.
    for (const auto& v : listing.versions) ids.insert(v.id);
    EXPECT_EQ(listing.versions.size(), ids.size());
}

TEST_F(HistoryStoreTest, KilledKeeperLeavesNoPartialVersion) {
    for (const std::string step : {"data", "record", "renamed"}) {
        SCOPED_TRACE(step);
        std::filesystem::remove_all(root());
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            HistoryOptions options;
            options.allowLink = false;
            // The store calls this with the name of the step it has reached. SIGKILL can't be
            // caught, so no destructor or cleanup code runs in the child.
            options.afterStep = [step](std::string_view at) {
                if (at == step) ::raise(SIGKILL);
            };
            int error = 0;
            auto store = HistoryStore::open(root(), options, error);
            const OldFile old(dest);
            // Coming back from this call means the hook never saw the step's name. The exit code 3
            // then fails the WIFSIGNALED check, so a renamed step can't go unnoticed.
            if (store) store->keep({old.fd(), dest, "c", "k"});
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        auto store = openStore();
        const HistoryListing listing = store->list(dest);
        EXPECT_TRUE(listing.unreadable.empty());
        // A version counts from its rename on. Killed earlier, it must not be listed at all, not
        // even as unreadable.
        const bool complete = step == "renamed";
        ASSERT_EQ(complete ? 1u : 0u, listing.versions.size());
        if (complete) {
            EXPECT_EQ("old 0\r\n", versionBytes(*store, 1));
        }

        // The next keeper clears what the killed one left.
        const OldFile old(dest);
        ASSERT_EQ(KeepResult::Kept, store->keep({old.fd(), dest, "c", "k"}).result);
        for (const auto& e : std::filesystem::directory_iterator(onlyDestinationFolder(root())))
            EXPECT_EQ('v', e.path().filename().string()[0]) << e.path();
    }
}

TEST_F(HistoryStoreTest, FailedCopyLeavesNothingAndSaysWhy) {
    std::ofstream(dest, std::ios::binary | std::ios::trunc) << std::string(64 * 1024, 'q');
    // The limit is set in a child because it holds for the whole process, and an unprivileged
    // process can't raise a lowered hard limit again. With SIGXFSZ ignored, a write past the limit
    // fails with EFBIG instead of killing the child.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        HistoryOptions options;
        // A hard link would write none of the 65536 bytes, so only a copy runs into the limit of
        // 4096.
        options.allowLink = false;
        int error = 0;
        auto store = HistoryStore::open(root(), options, error);
        const OldFile old(dest);
        const KeepOutcome outcome = store ? store->keep({old.fd(), dest, "c", "k"}) : KeepOutcome{};
        ::_exit(outcome.result == KeepResult::Failed && outcome.error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::is_empty(onlyDestinationFolder(root())));
}

TEST_F(HistoryStoreTest, ChangedBytesAreFoundByTheChecksum) {
    const struct {
        const char* name;
        bool allowLink;
    } cases[] = {{"copy changed in the store", false}, {"linked file written in place", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root());
        std::ofstream(dest, std::ios::binary | std::ios::trunc) << "old 0\r\n";
        HistoryOptions options;
        options.allowLink = c.allowLink;
        auto store = openStore(options);
        KeepOutcome kept;
        {
            const OldFile old(dest);
            kept = store->keep({old.fd(), dest, "c", "k"});
        }
        ASSERT_EQ(KeepResult::Kept, kept.result);
        // The write below doesn't truncate and changes one byte, "old 0" to "Old 0". The size
        // stays at 7, so comparing sizes would miss it and the checksum has to find it.
        const std::string data = (onlyDestinationFolder(root()) / kept.id / "data").string();
        // An editor saving in place reaches a linked version through the destination.
        std::fstream(c.allowLink ? dest : data, std::ios::binary | std::ios::in | std::ios::out).put('O');
        int error = 0;
        const auto held = store->openVersion(dest, 1, error);
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(VerifyResult::Damaged, held->verify(error));
    }
}

TEST_F(HistoryStoreTest, DamagedRecordIsListedAsUnreadable) {
    auto store = openStore();
    const KeepOutcome kept = keepAndReplace(*store, "new\r\n");
    ASSERT_EQ(KeepResult::Kept, kept.result);
    // The data file stays as it was and only the record is spoilt. The version then leaves
    // versions, and its id is listed in unreadable instead.
    std::ofstream(onlyDestinationFolder(root()) / kept.id / "record", std::ios::app) << "junk";
    const HistoryListing listing = store->list(dest);
    EXPECT_TRUE(listing.versions.empty());
    EXPECT_EQ(std::vector<std::string>{kept.id}, listing.unreadable);
}

TEST_F(HistoryStoreTest, ListsEveryDestinationAndDiscards) {
    const std::string other = dir.write("ntbl/COND/STANDARD/flat/flat.csv", "flat 0\r\n");
    auto store = openStore();
    ASSERT_EQ(KeepResult::Kept, keepAndReplace(*store, "old 1\r\n").result);
    KeepOutcome last = keepAndReplace(*store, "old 2\r\n");
    {
        const OldFile old(other);
        ASSERT_EQ(KeepResult::Kept, store->keep({old.fd(), other, "c", "k"}).result);
    }
    // Numbers start again for each destination: ball has "old 1" as 1 and "old 0" as 2, then flat
    // has its single version as 1.
    const HistoryListing all = store->listAll();
    ASSERT_EQ(3u, all.versions.size());
    // In order of the paths: ball before flat.
    EXPECT_EQ(dest, all.versions[0].record.destination);
    EXPECT_EQ(1, all.versions[0].number);
    EXPECT_EQ(last.id, all.versions[0].id);
    EXPECT_EQ(2, all.versions[1].number);
    EXPECT_EQ(other, all.versions[2].record.destination);
    EXPECT_EQ(1, all.versions[2].number);

    EXPECT_TRUE(store->discard(dest, last.id));
    EXPECT_FALSE(store->discard(dest, "../x"));
    ASSERT_EQ(1u, store->list(dest).versions.size());
    EXPECT_EQ("old 0\r\n", versionBytes(*store, 1));
    int error = 0;
    // After the discard no version has the number 2. That gives an empty result with error 0, so a
    // caller can tell it from a version that failed to open.
    EXPECT_FALSE(store->openVersion(dest, 2, error).has_value());
    EXPECT_EQ(0, error);
}

TEST_F(HistoryStoreTest, LimitOfZeroKeepsNothing) {
    HistoryOptions options;
    // Zero turns the history off and doesn't mean "no limit". The root is still created, but
    // keep() adds nothing to it.
    options.limits.versionsPerDestination = 0;
    auto store = openStore(options);
    const OldFile old(dest);
    EXPECT_EQ(KeepResult::Off, store->keep({old.fd(), dest, "c", "k"}).result);
    EXPECT_TRUE(std::filesystem::is_empty(root()));
}

TEST_F(HistoryStoreTest, RootOthersMayWriteToIsRefused) {
    ASSERT_EQ(0, ::mkdir(root().c_str(), 0700));
    // mkdir() applies the umask, which often takes away the group's write bit, so chmod() sets the
    // mode again.
    ASSERT_EQ(0, ::chmod(root().c_str(), 0770));
    int error = 0;
    EXPECT_EQ(nullptr, HistoryStore::open(root(), {}, error));
    EXPECT_EQ(EACCES, error);
    ASSERT_EQ(0, ::symlink(root().c_str(), dir.str("link").c_str()));
    // The folder's own mode is right again, so the symbolic link is the one reason left to refuse.
    ASSERT_EQ(0, ::chmod(root().c_str(), 0700));
    EXPECT_EQ(nullptr, HistoryStore::open(dir.str("link"), {}, error));
}

}  // namespace
}  // namespace vorlix
