// SPDX-License-Identifier: MIT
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
#include "replacement_file_fixture.h"
#include "platform/replacement_file.h"
#include "platform/temporaries.h"
#include "temp_dir.h"

// Every change of the umask in this test program is counted: reading the
// umask must not set it, not even for a moment, as other threads would see it.
std::atomic<int> umaskCalls{0};
extern "C" mode_t umask(mode_t mask) noexcept {
    ++umaskCalls;
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using Call = FailingCalls::Call;

TEST(ReplacementFile, CommitReplacesTheTargetAndLeavesNothingElse) {
    TempDir dir;
    const std::string target = dir.write("out/c.csv", "old");
    auto file = ReplacementFile::open(target);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->error(), 0);
    EXPECT_TRUE(file->write("new "));
    EXPECT_TRUE(file->write("content"));
    EXPECT_EQ(readFile(target), "old");  // nothing shows before the commit
    EXPECT_TRUE(file->commit());
    EXPECT_EQ(readFile(target), "new content");
    EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{"c.csv"});
}

TEST(ReplacementFile, DiscardedWithoutCommitLeavesTheTargetAsItWas) {
    TempDir dir;
    const std::string target = dir.write("out/c.csv", "old");
    {
        auto file = ReplacementFile::open(target);
        ASSERT_NE(file, nullptr);
        file->write("half");
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{"c.csv"});
    // A target that did not exist stays absent.
    { auto file = ReplacementFile::open(dir.str("out/new.csv")); }
    EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{"c.csv"});
}

// A failing disk at each step, with an unnamed temporary and with a named one:
// the commit fails, the target keeps its old content and nothing stays behind.
TEST(ReplacementFile, EveryFailingStepKeepsTheOldFile) {
    struct Case {
        const char* name;
        Call call;
        int error;
    };
    const Case cases[] = {
        {"write: disk full", Call::Write, ENOSPC},
        {"write: file size limit", Call::Write, EFBIG},
        {"fsync: device error", Call::Fsync, EIO},
        {"a sync while writing: device error", Call::Fdatasync, EIO},
        {"link: quota on the new name", Call::Link, EDQUOT},
        {"close: quota on a network share", Call::Close, EDQUOT},
        {"rename", Call::Rename, EXDEV},
    };
    for (const bool named : {false, true}) {
        for (const Case& c : cases) {
            if (named && c.call == Call::Link) continue;  // a named temporary needs no link
            SCOPED_TRACE(std::string(c.name) + (named ? ", named temporary" : ", unnamed temporary"));
            TempDir dir;
            const std::string target = dir.write("out/c.csv", "old");
            FailingCalls calls;
            if (named) calls.failFrom(Call::OpenUnnamed, 1, EOPNOTSUPP);
            calls.failFrom(c.call, 1, c.error);
            auto file = ReplacementFile::open(target, calls);
            ASSERT_NE(file, nullptr);
            // The syncs while writing begin only once a large file is under way.
            const std::string piece(c.call == Call::Fdatasync ? 1 << 20 : 11, 'n');
            bool written = true;
            for (int i = 0; i < (c.call == Call::Fdatasync ? 40 : 1); ++i)
                written = file->write(piece) && written;
            EXPECT_EQ(written, c.call != Call::Write);
            EXPECT_FALSE(file->commit());
            EXPECT_GE(calls.uses(c.call), 1);
            EXPECT_EQ(file->error(), c.error);
            EXPECT_EQ(readFile(target), "old");
            EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{"c.csv"});
        }
    }
}

TEST(ReplacementFile, WriteIsRetriedAfterAnInterruption) {
    TempDir dir;
    const std::string target = dir.str("c.csv");
    // The first write is interrupted by a signal before it wrote anything.
    class Interrupted final : public SystemCalls {
    public:
        ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
            if (first_) {
                first_ = false;
                errno = EINTR;
                return -1;
            }
            return SystemCalls::pwrite(fd, data, size, offset);
        }

    private:
        bool first_ = true;
    } calls;
    auto file = ReplacementFile::open(target, calls);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->write("content"));
    EXPECT_TRUE(file->commit());
    EXPECT_EQ(readFile(target), "content");
}

// Writes go at the offset the file knows: a write that takes only part of its
// bytes is continued right after them, and the next one after that.
TEST(ReplacementFile, ShortWritesContinueWhereTheyStopped) {
    TempDir dir;
    const std::string target = dir.str("c.csv");
    class Short final : public SystemCalls {
    public:
        ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
            return SystemCalls::pwrite(fd, data, std::min<std::size_t>(size, 3), offset);
        }
    } calls;
    auto file = ReplacementFile::open(target, calls);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->write("nc-cond,1.000\r\n"));
    EXPECT_TRUE(file->write("cal-cond,2.000\r\n"));
    EXPECT_TRUE(file->commit());
    EXPECT_EQ(readFile(target), "nc-cond,1.000\r\ncal-cond,2.000\r\n");
}

// A copy reads back what was written, also past the buffer it goes
// through and with short reads, and goes on at the end; a read that fails,
// or finds less than was written, fails the file and keeps the old one.
TEST(ReplacementFile, CopiesWhatItWroteOrFailsKeepingTheOldFile) {
    class ShortReads final : public FailingCalls {
    public:
        ssize_t pread(int fd, void* data, std::size_t size, off_t offset) override {
            return FailingCalls::pread(fd, data, std::min<std::size_t>(size, 1000), offset);
        }
    };
    // Where each write ended.
    class WriteEnds final : public FailingCalls {
    public:
        ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
            const ssize_t n = FailingCalls::pwrite(fd, data, size, offset);
            if (n > 0) ends.push_back(static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(n));
            return n;
        }
        std::vector<std::uint64_t> ends;
    };
    std::string big(3u << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
    for (const bool shortReads : {false, true}) {
        SCOPED_TRACE(shortReads ? "short reads" : "whole reads");
        TempDir dir;
        const std::string target = dir.write("c.csv", "old");
        ShortReads shortCalls;
        WriteEnds plain;
        FailingCalls& calls = shortReads ? static_cast<FailingCalls&>(shortCalls) : plain;
        auto file = ReplacementFile::open(target, calls);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->copies());
        ASSERT_TRUE(file->write("head|"));
        ASSERT_TRUE(file->write(shortReads ? big.substr(0, 5000) : big));
        const std::size_t length = shortReads ? 5000 : big.size();
        const std::size_t writesBefore = plain.ends.size();
        ASSERT_TRUE(file->copyWithin(5, length));
        if (!shortReads) {
            // The copy's writes end on 64 KiB boundaries of the file, all but its last.
            ASSERT_GT(plain.ends.size(), writesBefore + 2);
            for (std::size_t i = writesBefore; i + 1 < plain.ends.size(); ++i)
                EXPECT_EQ(plain.ends[i] % 65536, 0u);
        }
        ASSERT_TRUE(file->write("|"));
        ASSERT_TRUE(file->copyWithin(0, 5));
        EXPECT_TRUE(file->commit());
        const std::string body = big.substr(0, length);
        EXPECT_TRUE(readFile(target) == "head|" + body + body + "|head|");  // megabytes: no dump
    }
    struct Case {
        const char* name;
        int failingRead;  // 0: none
        std::uint64_t from;
        std::uint64_t length;
        int error;
    };
    const Case cases[] = {{"read: device error", 1, 2, 4, EIO},
                          {"beyond what was written", 0, 10, 4, EIO},
                          {"a later read of a large copy: device error", 2, 0, 3u << 20, EIO},
                          {"a large copy from past the end", 0, 4u << 20, 3u << 20, EIO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.write("out/c.csv", "old");
        FailingCalls calls;
        if (c.failingRead != 0) calls.failFrom(Call::Read, c.failingRead, c.error);
        auto file = ReplacementFile::open(target, calls);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->write(c.length > 10 ? big : "0123456789"));
        EXPECT_FALSE(file->copyWithin(c.from, c.length));
        EXPECT_FALSE(file->write("more"));
        EXPECT_FALSE(file->commit());
        EXPECT_EQ(file->error(), c.error);
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{"c.csv"});
    }
}

// A large file gets its blocks ahead of its writes and gives back those
// past its end; where the file system refuses either, the content is the
// same and nothing fails.
TEST(ReplacementFile, LargeFileIsAllocatedAheadAndKeepsNoBlocksPastItsEnd) {
    struct Case {
        const char* name;
        Call failing;  // Call::Read: none of the two
        int error;
    };
    const Case cases[] = {{"allocated ahead", Call::Read, 0},
                          {"a file system without fallocate", Call::Fallocate, EOPNOTSUPP},
                          {"no room to allocate ahead", Call::Fallocate, ENOSPC},
                          {"blocks past the end not given back", Call::Ftruncate, EIO}};
    const std::string piece = std::string(1u << 20, 'r') + "\r\n";
    constexpr int kPieces = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.write("c.csv", "old");
        FailingCalls calls;
        // Counted, and failing from the first use only where the case says.
        calls.failFrom(Call::Fallocate, c.failing == Call::Fallocate ? 1 : 1000, c.error);
        calls.failFrom(Call::Ftruncate, c.failing == Call::Ftruncate ? 1 : 1000, c.error);
        auto file = ReplacementFile::open(target, calls);
        ASSERT_NE(file, nullptr);
        for (int i = 0; i < kPieces; ++i) ASSERT_TRUE(file->write(piece));
        EXPECT_TRUE(file->commit());
        EXPECT_EQ(file->error(), 0);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        ASSERT_EQ(static_cast<std::size_t>(st.st_size), kPieces * piece.size());
        std::string content = readFile(target);
        EXPECT_TRUE(content.find_first_not_of("r\r\n") == std::string::npos);
        EXPECT_EQ(calls.uses(Call::Fallocate), 1);  // one step ahead covers this file
        if (c.failing == Call::Read) {
            EXPECT_EQ(calls.uses(Call::Ftruncate), 1);
            // 64 MiB were allocated for a file of 16: all but the file's own given back.
            EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512,
                      static_cast<std::uint64_t>(st.st_size) + (4u << 20));
        }
    }
}

TEST(ReplacementFile, RefusesWhatCannotBeReplaced) {
    TempDir dir;
    dir.mkdir("folder");
    const std::string fifo = dir.str("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string target;
        int error;
    };
    const Case cases[] = {{dir.str("folder"), EISDIR},
                          {fifo, EINVAL},
                          {dir.str("missing/c.csv"), ENOENT},
                          {dir.str("folder/"), EISDIR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        errno = 0;
        EXPECT_EQ(ReplacementFile::open(c.target), nullptr);
        EXPECT_EQ(errno, c.error);
    }
}

TEST(ReplacementFile, ReplacedFileKeepsItsPermissions) {
    TempDir dir;
    const std::string target = dir.write("c.csv", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    auto file = ReplacementFile::open(target);
    ASSERT_NE(file, nullptr);
    file->write("new");
    ASSERT_TRUE(file->commit());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplacementFile, NewContentHasNoNameInTheFolderUntilTheCommit) {
    TempDir dir;
    const std::string target = dir.write("out/c.csv", "old");
    auto file = ReplacementFile::open(target);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("new content"));
    // A process killed now leaves nothing behind: there is nothing to see.
    EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{"c.csv"});
    EXPECT_TRUE(file->commit());
    EXPECT_EQ(readFile(target), "new content");
    EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{"c.csv"});
}

// Where a folder makes no unnamed files, the temporary has a short name of its
// own: the destination's name may be as long as the file system allows.
TEST(ReplacementFile, FolderWithoutUnnamedFilesGetsAShortRecognisableTemporary) {
    const std::string longName(255, 'n');
    for (const int refusal : {EOPNOTSUPP, EISDIR, EINVAL}) {
        SCOPED_TRACE(std::strerror(refusal));
        TempDir dir;
        const std::string target = dir.write("out/" + longName, "old");
        FailingCalls calls;
        calls.failFrom(Call::OpenUnnamed, 1, refusal);
        {
            auto discarded = ReplacementFile::open(target, calls);
            ASSERT_NE(discarded, nullptr);
            discarded->write("half");
        }
        EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{longName});
        auto file = ReplacementFile::open(target, calls);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->write("new content"));
        const std::vector<std::string> during = listFolder(dir.str("out"));
        ASSERT_EQ(during.size(), 2u);
        EXPECT_TRUE(isOurTemporary(during[0])) << during[0];
        EXPECT_EQ(during[1], longName);
        EXPECT_TRUE(file->commit());
        EXPECT_EQ(readFile(target), "new content");
        EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{longName});
    }
    // Any other refusal is the folder's answer, not a missing feature.
    for (const int refusal : {EACCES, EROFS, ENOSPC}) {
        SCOPED_TRACE(std::strerror(refusal));
        TempDir dir;
        const std::string target = dir.write("out/c.csv", "old");
        FailingCalls calls;
        calls.failFrom(Call::OpenUnnamed, 1, refusal);
        errno = 0;
        EXPECT_EQ(ReplacementFile::open(target, calls), nullptr);
        EXPECT_EQ(errno, refusal);
        EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{"c.csv"});
    }
}

TEST(ReplacementFile, AnyNameTheFileSystemTakesCanBeReplaced) {
    std::string japanese;
    for (int i = 0; i < 83; ++i) japanese += "\xe3\x81\x82";  // あ: 249 bytes
    for (const std::string& name : {std::string(255, 'n'), japanese}) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::to_string(name.size()) + (named ? " bytes, named temporary" : " bytes"));
            TempDir dir;
            FailingCalls calls;
            if (named) calls.failFrom(Call::OpenUnnamed, 1, EOPNOTSUPP);
            const std::string target = dir.str(name);
            for (const char* content : {"first", "second"}) {  // made, then replaced
                auto file = ReplacementFile::open(target, calls);
                ASSERT_NE(file, nullptr) << std::strerror(errno);
                file->write(content);
                EXPECT_TRUE(file->commit());
                EXPECT_EQ(readFile(target), content);
            }
            EXPECT_EQ(listFolder(dir.str()), std::vector<std::string>{name});
        }
    }
}

// A link in the destination's place, whoever put it there, is replaced by the
// new file; the file it names is not written, and gives nothing of its own.
TEST(ReplacementFile, SymbolicLinkIsReplacedAndWhatItNamesIsLeftAlone) {
    const ScopedUmask mask(022);
    struct Case {
        const char* name;
        std::string (*plant)(const TempDir&);  // returns what the link names
    };
    const Case cases[] = {
        {"to a file elsewhere",
         [](const TempDir& d) {
             const std::string precious = d.write("home/.bashrc", "precious");
             ::chmod(precious.c_str(), 0600);
             return precious;
         }},
        {"to nothing", [](const TempDir& d) { return d.str("home/missing"); }},
        {"to a folder", [](const TempDir& d) { return d.mkdir("home/folder"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string named = c.plant(dir);
        dir.mkdir("out");
        const std::string target = dir.str("out/c.csv");
        fs::create_symlink(named, target);
        auto file = ReplacementFile::open(target);
        ASSERT_NE(file, nullptr) << std::strerror(errno);
        file->write("new content");
        ASSERT_TRUE(file->commit());
        EXPECT_EQ(modeOf(target), S_IFREG | 0644);  // a new file's, not the named file's 0600
        EXPECT_EQ(readFile(target), "new content");
        if (fs::is_regular_file(named)) {
            EXPECT_EQ(readFile(named), "precious");
            EXPECT_EQ(modeOf(named), S_IFREG | 0600);
        }
        EXPECT_EQ(fs::exists(named), std::string(c.name) != "to nothing");
        EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{"c.csv"});
    }
}

TEST(ReplacementFile, OtherHardLinksKeepTheOldContent) {
    TempDir dir;
    const std::string target = dir.write("out/c.csv", "old");
    fs::create_hard_link(target, dir.path() / "out/kept.csv");
    auto file = ReplacementFile::open(target);
    ASSERT_NE(file, nullptr);
    file->write("new");
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(readFile(dir.str("out/kept.csv")), "old");
    EXPECT_EQ(fs::hard_link_count(target), 1u);
    EXPECT_EQ(fs::hard_link_count(dir.str("out/kept.csv")), 1u);
}
}  // namespace
}  // namespace vorlix::testing
