// SPDX-License-Identifier: MIT
// Whether the file a registration would replace can be kept is asked of the
// folder held for the replacement, never of its path a second time.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

#include "command/registration_command.h"
#include "example_inputs.h"
#include "failing_calls.h"
#include "fake_file_system.h"
#include "platform/posix_file_system.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

// What the overwrite question of one registration was told; it answers No.
OverwriteFacts askedAbout(FileSystem& files, UserHistory& history, const CommandPaths& paths) {
    OverwriteFacts told;
    int asked = 0;
    CalcTable table{};
    const CommandOutcome outcome = RegistrationCommand(files, NotePolicy::Report, &history)
                                       .run(paths, table, AskOverwrite([&](const OverwriteFacts& facts) {
                                                told = facts;
                                                ++asked;
                                                return false;
                                            }),
                                            {}, {});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(outcome.result, StageResult{RegistrationResult::Declined});
    return told;
}

class StandingFile : public ::testing::Test {
protected:
    StandingFile() {
        int error = 0;
        history.store = HistoryStore::open(dir.str("history"), {}, error);
        EXPECT_NE(history.store, nullptr) << error;
    }
    TempDir dir;
    UserHistory history;
};

// The fake answers readability only through its held folder: its path-based
// answer says readable throughout, so a lookup by path would be caught.
TEST_F(StandingFile, TheHeldFolderSaysWhetherTheOldFileCanBeRead) {
    const std::string destination = "/n/COND/STANDARD/ball/cond1.csv";
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable);
        FakeFileSystem files;
        for (const char* folder : {"/n", "/n/COND", "/n/COND/STANDARD", "/n/COND/STANDARD/ball"})
            files.addFolder(folder);
        files.addFile("/in/cond1.csv", kExampleCut);
        files.addFile("/in/calc.csv", kExampleCalc);
        files.addFile(destination, "old");
        if (unreadable) files.unreadable.insert(destination);
        ASSERT_TRUE(files.isReadableFile(destination));
        const OverwriteFacts told = askedAbout(files, history, {"/in/cond1.csv", "/in/calc.csv", "/n"});
        EXPECT_EQ(told.standing.path, destination);
        EXPECT_EQ(told.standing.readable, !unreadable);
        EXPECT_EQ(told.keep, unreadable ? KeepResult::Failed : KeepResult::Kept);
        EXPECT_EQ(files.content(destination), "old");
    }
}

// The old file refuses to be read (EACCES, as for a user without the right):
// the opening relative to the held folder meets it.
class UnreadableOldFile final : public FailingCalls {
public:
    int opens = 0;
    int openat(int folder, const char* path, int flags, mode_t mode) override {
        if (std::strcmp(path, "cond1.csv") == 0 && (flags & (O_PATH | O_CREAT | O_DIRECTORY)) == 0 &&
            (flags & O_ACCMODE) == O_RDONLY) {
            ++opens;
            errno = EACCES;
            return -1;
        }
        return FailingCalls::openat(folder, path, flags, mode);
    }
};

TEST_F(StandingFile, AnOldFileThatRefusesToBeReadCannotBeKept) {
    const std::string destination = dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    const std::string cutFile = dir.write("in/cond1.csv", kExampleCut);
    const std::string calFile = dir.write("in/calc.csv", kExampleCalc);
    for (const bool refusing : {false, true}) {
        SCOPED_TRACE(refusing);
        UnreadableOldFile refused;
        FailingCalls plain;
        PosixFileSystem files(refusing ? static_cast<SystemCalls&>(refused) : plain);
        const OverwriteFacts told = askedAbout(files, history, {cutFile, calFile, dir.str("ntbl")});
        EXPECT_EQ(told.standing.readable, !refusing);
        EXPECT_EQ(told.keep, refusing ? KeepResult::Failed : KeepResult::Kept);
        EXPECT_EQ(refused.opens, refusing ? 1 : 0);
        EXPECT_EQ(readFile(destination), "old");
    }
}

}  // namespace
}  // namespace vorlix::testing
