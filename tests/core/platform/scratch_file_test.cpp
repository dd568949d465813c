// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/scratch_file.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

// The real calls, recording where unnamed files are asked for; the system's
// temporary folder (a path, not a held folder) may refuse them as sshfs does.
class TmpfileCalls final : public SystemCalls {
public:
    explicit TmpfileCalls(bool pathsRefuse = false) : pathsRefuse_(pathsRefuse) {}
    int openat(int folder, const char* path, int flags, mode_t mode) override {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            asked.push_back(folder == AT_FDCWD ? path : "<held>");
            if (pathsRefuse_ && folder == AT_FDCWD) {
                errno = EOPNOTSUPP;
                return -1;
            }
        }
        return SystemCalls::openat(folder, path, flags, mode);
    }
    std::vector<std::string> asked;

private:
    bool pathsRefuse_;
};

TEST(ScratchFile, ReadsBackWhatWasWrittenAndLeavesNoName) {
    TempDir dir;
    const ScopedEnv tmp("TMPDIR", dir.str());
    TmpfileCalls calls;
    auto file = ScratchFile::open(calls, -1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(calls.asked, std::vector<std::string>{dir.str()});
    const std::string a(100000, 'a');
    ASSERT_TRUE(file->writeAt(0, a.data(), a.size()));
    ASSERT_TRUE(file->writeAt(a.size(), "tail", 4));
    ASSERT_TRUE(file->writeAt(10, "xyz", 3));  // rewritten in place, as a reused spill is
    std::string back(a.size() + 4, '\0');
    ASSERT_TRUE(file->readAt(0, back.data(), back.size()));
    EXPECT_EQ(back.substr(0, 10), a.substr(0, 10));
    EXPECT_EQ(back.substr(10, 3), "xyz");
    EXPECT_EQ(back.substr(a.size()), "tail");
    EXPECT_EQ(listFolder(dir.str()), std::vector<std::string>{});
    // Beyond what was written the file was cut short: a failure, not a short row.
    char more[8];
    EXPECT_FALSE(file->readAt(a.size(), more, sizeof more));
    EXPECT_EQ(file->error(), EIO);
}

TEST(ScratchFile, TakesTheTemporaryFolderOnlyWhenTmpdirNamesOneAbsolutely) {
    struct Case {
        const char* name;
        std::optional<std::string> tmpdir;
        const char* folder;
    };
    const Case cases[] = {
        {"unset", std::nullopt, "/tmp"},
        {"empty", "", "/tmp"},
        {"relative", "scratch", "/tmp"},
        {"absolute", "/var/tmp", "/var/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv tmp("TMPDIR", c.tmpdir);
        TmpfileCalls calls;
        (void)ScratchFile::open(calls, -1);
        ASSERT_FALSE(calls.asked.empty());
        EXPECT_EQ(calls.asked.front(), c.folder);
    }
}

// Where the temporary folder makes no unnamed files, the file is made in the
// folder given (the condition file's), still without a name; without one
// the reason comes back.
TEST(ScratchFile, GoesBesideTheConditionFileWhereTheTemporaryFolderTakesNone) {
    TempDir dir;
    const int folder = ::open(dir.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    TmpfileCalls calls(true);
    auto file = ScratchFile::open(calls, folder);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(calls.asked.back(), "<held>");
    ASSERT_TRUE(file->writeAt(0, "rows", 4));
    char back[4];
    ASSERT_TRUE(file->readAt(0, back, 4));
    EXPECT_EQ(std::string(back, 4), "rows");
    EXPECT_EQ(listFolder(dir.str()), std::vector<std::string>{});
    ::close(folder);

    TmpfileCalls refusing(true);
    errno = 0;
    EXPECT_EQ(ScratchFile::open(refusing, -1), nullptr);
    EXPECT_EQ(errno, EOPNOTSUPP);
}

}  // namespace
}  // namespace vorlix::testing
