// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "failing_calls.h"
#include "platform/replacement_file.h"
#include "temp_dir.h"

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

// A failing disk at each step: the commit fails, the target keeps its old
// content and no temporary file stays behind.
TEST(ReplacementFile, EveryFailingStepKeepsTheOldFile) {
    struct Case {
        const char* name;
        Call call;
        int error;
    };
    const Case cases[] = {
        {"write: disk full", Call::Write, ENOSPC},
        {"fsync: device error", Call::Fsync, EIO},
        {"close: quota on a network share", Call::Close, EDQUOT},
        {"rename", Call::Rename, EXDEV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.write("out/c.csv", "old");
        FailingCalls calls;
        calls.failFrom(c.call, 1, c.error);
        auto file = ReplacementFile::open(target, calls);
        ASSERT_NE(file, nullptr);
        const bool written = file->write("new content");
        EXPECT_EQ(written, c.call != Call::Write);
        EXPECT_FALSE(file->commit());
        EXPECT_GE(calls.uses(c.call), 1);
        EXPECT_EQ(file->error(), c.error);
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(listFolder(dir.str("out")), std::vector<std::string>{"c.csv"});
    }
}

TEST(ReplacementFile, WriteIsRetriedAfterAnInterruption) {
    TempDir dir;
    const std::string target = dir.str("c.csv");
    // The first write is interrupted by a signal before it wrote anything.
    class Interrupted final : public SystemCalls {
    public:
        ssize_t write(int fd, const void* data, std::size_t size) override {
            if (first_) {
                first_ = false;
                errno = EINTR;
                return -1;
            }
            return SystemCalls::write(fd, data, size);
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

TEST(ReplacementFile, RefusesWhatCannotBeReplaced) {
    TempDir dir;
    dir.mkdir("folder");
    const std::string fifo = dir.str("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string target;
        int error;
    };
    const Case cases[] = {{dir.str("folder"), EISDIR}, {fifo, EINVAL}, {dir.str("missing/c.csv"), ENOENT}};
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

}  // namespace
}  // namespace vorlix::testing
