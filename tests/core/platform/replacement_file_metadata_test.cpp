// SPDX-License-Identifier: MIT
// What a replacement carries over from the old file, what a signal or a failed
// sync leaves, and how a new destination is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "failing_calls.h"
#include "platform/replacement_file.h"
#include "platform/temporaries.h"
#include "temp_dir.h"

#include "replacement_file_fixture.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using Call = FailingCalls::Call;

// Permission bits come over only from the user's own file, and never the
// set-user-ID, set-group-ID or sticky bits; a file that is someone else's
// gives what a new file gets.
TEST(ReplacementFile, ReplacedFileKeepsOnlyThePermissionsItMayKeep) {
    const ScopedUmask mask(022);
    struct Case {
        const char* name;
        std::optional<mode_t> old;  // nothing: no old file
        bool foreign;
        mode_t expected;
    };
    const Case cases[] = {
        {"own file", 0640, false, 0640},
        {"own file open to the group", 0664, false, 0664},
        {"own file with set-ID and sticky bits", 07755, false, 0755},
        {"another user's world-writable set-ID file", 06777, true, 0644},
        {"another user's private file", 0600, true, 0644},
        {"no old file", std::nullopt, false, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.str("c.csv");
        if (c.old) {
            dir.write("c.csv", "old");
            ASSERT_EQ(::chmod(target.c_str(), *c.old), 0);
        }
        ForeignOldFile foreign("c.csv");
        FailingCalls own;
        auto file = ReplacementFile::open(target, c.foreign ? static_cast<SystemCalls&>(foreign) : own);
        ASSERT_NE(file, nullptr);
        file->write("new");
        ASSERT_TRUE(file->commit());
        EXPECT_EQ(modeOf(target), S_IFREG | c.expected);
    }
}

TEST(ReplacementFile, NewFileGetsTheUmaskWhichReadingLeavesAsItIs) {
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}, mode_t{002}}) {
        SCOPED_TRACE(mask);
        const ScopedUmask set(mask);
        TempDir dir;
        const int calls = umaskCalls;
        auto file = ReplacementFile::open(dir.str("c.csv"));
        ASSERT_NE(file, nullptr);
        file->write("new");
        ASSERT_TRUE(file->commit());
        EXPECT_EQ(umaskCalls, calls);
        EXPECT_EQ(modeOf(dir.str("c.csv")), S_IFREG | (0666 & ~mask));
    }
}

TEST(ReplacementFile, GroupCarriesOverWhereTheUserMaySetIt) {
    class Chowns final : public FailingCalls {
    public:
        int fchown(int fd, uid_t owner, gid_t group) override {
            seen.emplace_back(owner, group);
            return FailingCalls::fchown(fd, owner, group);
        }
        std::vector<std::pair<uid_t, gid_t>> seen;
    };
    TempDir dir;
    const std::string target = dir.write("c.csv", "old");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    {
        // The owner is left alone; the group is asked for.
        Chowns calls;
        auto file = ReplacementFile::open(target, calls);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(calls.seen, (std::vector<std::pair<uid_t, gid_t>>{{static_cast<uid_t>(-1), st.st_gid}}));
    }
    {
        // A group the user may not give is no reason to refuse the file.
        FailingCalls calls;
        calls.failFrom(Call::Chown, 1, EPERM);
        auto file = ReplacementFile::open(target, calls);
        ASSERT_NE(file, nullptr);
        file->write("new");
        EXPECT_TRUE(file->commit());
        EXPECT_EQ(readFile(target), "new");
    }

    // On disk, with a group the user may give: any group for root, else one
    // of the user's other groups.
    std::optional<gid_t> other;
    if (::geteuid() == 0) {
        other = 65534;
    } else {
        gid_t groups[256];
        const int n = ::getgroups(256, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != ::getegid()) other = groups[i];
    }
    if (!other)
        GTEST_SKIP() << "the user has no second group to give the old file: only the call was checked";
    ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), *other), 0);
    auto file = ReplacementFile::open(target);
    ASSERT_NE(file, nullptr);
    file->write("newer");
    ASSERT_TRUE(file->commit());
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, *other);
}

// A POSIX ACL in the form the kernel stores it: version 2, then tag, rights and id.
std::string aclValue(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries) {
    std::string value;
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) value += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put(2, 4);
    for (const auto& [tag, rights, id] : entries) {
        put(tag, 2);
        put(rights, 2);
        put(id, 4);
    }
    return value;
}

std::optional<std::string> attribute(const std::string& path, const char* name) {
    char value[1024];
    const ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
    if (n < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(n));
}

TEST(ReplacementFile, UserAttributesAndTheOwnersAclCarryOver) {
    constexpr std::uint32_t kNoId = 0xffffffff;
    // user::rw- user:12345:r-- group::r-- mask::r-- other::---
    const std::string acl =
        aclValue({{0x01, 6, kNoId}, {0x02, 4, 12345}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}});
    const std::string origin = "shop-7/programmer-3";
    {
        TempDir probe;
        const std::string f = probe.write("f", "");
        if (::setxattr(f.c_str(), "user.probe", "x", 1, 0) != 0 ||
            ::setxattr(f.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "the scratch folder's file system takes no user attributes or ACLs: "
                         << std::strerror(errno);
    }
    struct Case {
        const char* name;
        bool foreign;
        bool setFails;
    };
    const Case cases[] = {{"own file", false, false},
                          {"another user's file: no ACL, no permission bits", true, false},
                          {"a file system that refuses the attributes", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedUmask mask(022);
        TempDir dir;
        const std::string target = dir.write("c.csv", "old");
        ASSERT_EQ(::setxattr(target.c_str(), "user.cam.origin", origin.data(), origin.size(), 0), 0);
        ASSERT_EQ(::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
        ForeignOldFile calls(c.foreign ? "c.csv" : "");
        if (c.setFails) calls.failFrom(Call::SetXattr, 1, ENOTSUP);
        auto file = ReplacementFile::open(target, calls);
        ASSERT_NE(file, nullptr);
        file->write("new");
        ASSERT_TRUE(file->commit());
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(attribute(target, "user.cam.origin"), c.setFails ? std::nullopt : std::optional(origin));
        const bool aclKept = !c.foreign && !c.setFails;
        EXPECT_EQ(attribute(target, "system.posix_acl_access"), aclKept ? std::optional(acl) : std::nullopt);
        EXPECT_EQ(modeOf(target), S_IFREG | (c.foreign ? 0644u : 0640u));
    }
}

// A run ended by SIGTERM, SIGINT, SIGHUP or SIGQUIT while it writes removes
// its named temporary first, and still ends by that signal.
TEST(ReplacementFile, EndingSignalWhileWritingLeavesNoTemporary) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(::strsignal(sig));
        TempDir dir;
        const std::string target = dir.write("out/c.csv", "old");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(sig, SIG_DFL);     // whatever the test runner was started with
            const rlimit noCore{0, 0};  // SIGQUIT would dump one
            ::setrlimit(RLIMIT_CORE, &noCore);
            installTemporaryCleanup();
            FailingCalls calls;
            calls.failFrom(Call::OpenUnnamed, 1, EOPNOTSUPP);
            auto file = ReplacementFile::open(target, calls);
            if (!file || !file->write("half written")) ::_exit(2);
            if (::write(ready[1], "r", 1) != 1) ::_exit(3);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(listFolder(dir.str("out")).size(), 2u);  // the temporary is there to be removed
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{"c.csv"});
        EXPECT_EQ(readFile(target), "old");
    }
}

// The folder is synced after the rename, through the seam: when that fails the
// new content stands but is not known to be durable, and the commit says so.
TEST(ReplacementFile, FailedSyncOfTheFolderAfterTheRenameIsAFailure) {
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "replacing" : "new");
        TempDir dir;
        const std::string target = dir.str("c.csv");
        if (old) dir.write("c.csv", "old");
        FailingCalls calls;
        calls.failFrom(Call::Fsync, 2, EIO);  // the first is the file's own
        auto file = ReplacementFile::open(target, calls);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->write("new"));
        EXPECT_FALSE(file->commit());
        EXPECT_EQ(file->error(), EIO);
        EXPECT_EQ(calls.uses(Call::Fsync), 2);
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(listFolder(dir.str()), std::vector<std::string>{"c.csv"});
    }
}

// A new destination is named by one link, with no temporary name at any moment;
// an existing one keeps the link to a temporary and the rename over it.
TEST(ReplacementFile, NewDestinationIsNamedByOneLinkWithoutATemporary) {
    class Recording final : public FailingCalls {
    public:
        int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
            links.emplace_back(to);
            return FailingCalls::linkat(fromFolder, from, toFolder, to, flags);
        }
        int renameat(int fromFolder, const char* from, int toFolder, const char* to) override {
            ++renames;
            return FailingCalls::renameat(fromFolder, from, toFolder, to);
        }
        std::vector<std::string> links;
        int renames = 0;
    };
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "replacing" : "new");
        TempDir dir;
        if (old) dir.write("c.csv", "old");
        Recording calls;
        auto file = ReplacementFile::open(dir.str("c.csv"), calls);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->write("new"));
        ASSERT_TRUE(file->commit());
        ASSERT_EQ(calls.links.size(), 1u);
        EXPECT_EQ(calls.links[0] == "c.csv", !old) << calls.links[0];
        EXPECT_EQ(calls.renames, old ? 1 : 0);
        EXPECT_EQ(readFile(dir.str("c.csv")), "new");
    }
}

}  // namespace
}  // namespace vorlix::testing
