// SPDX-License-Identifier: MIT
// The restore reaches its file as a registration does, and a version's
// record names the folder that really was written.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "command/registration_command.h"
#include "command/restore_command.h"
#include "example_inputs.h"
#include "platform/posix_file_system.h"
#include "temp_dir.h"

namespace vorlix {
namespace {

using testing::readFile;
using testing::TempDir;

constexpr uid_t kColleague = 12345;

class RestoreSafety : public ::testing::Test {
protected:
    RestoreSafety() {
        ntbl = std::filesystem::canonical(dir.mkdir("ntbl")).string();
        dir.mkdir("ntbl/COND");
        dir.mkdir("ntbl/COND/STANDARD");
        toolFolder = dir.mkdir("ntbl/COND/STANDARD/ball");
        destination = toolFolder + "/cond1.csv";
        dir.write("in/cond1.csv", testing::kExampleCut);
        dir.write("in/calc.csv", testing::kExampleCalc);
        // The user's own cutting data, which a colleague's link would lead to.
        source = dir.mkdir("src");
        dir.write("src/cond1.csv", "the user's own cutting data\r\n");
        int error = 0;
        history.store = HistoryStore::open(dir.str("history"), {}, error);
        EXPECT_NE(history.store, nullptr) << error;
    }

    CommandOutcome registerOver(const std::string& old) {
        std::ofstream(destination, std::ios::binary | std::ios::trunc) << old;
        CalcTable table{};
        return RegistrationCommand(files, NotePolicy::Report, &history)
            .run({dir.str("in/cond1.csv"), dir.str("in/calc.csv"), ntbl}, table,
                 [](const std::string&) { return true; });
    }

    // The tool type's folder moved aside and a colleague's link to the user's source folder in its place.
    void colleagueLinksToSource() {
        ASSERT_EQ(0, ::rename(toolFolder.c_str(), (toolFolder + ".aside").c_str()));
        ASSERT_EQ(0, ::symlink(source.c_str(), toolFolder.c_str()));
        ASSERT_EQ(0, ::lchown(toolFolder.c_str(), kColleague, kColleague));
    }

    TempDir dir;
    std::string ntbl;
    std::string toolFolder;
    std::string destination;
    std::string source;
    PosixFileSystem files;
    UserHistory history;
};

const ConfirmRestore kYes = [](const RestoreFacts&) { return true; };

TEST_F(RestoreSafety, AColleaguesLinkOnTheWayIsRefusedAsARegistrationRefusesIt) {
    const CommandOutcome registered = registerOver("old\r\n");
    ASSERT_TRUE(registered.succeeded());
    ASSERT_EQ(registered.kept.result, KeepResult::Kept);
    EXPECT_EQ(registered.kept.destination, destination);
    colleagueLinksToSource();

    const RestoreOutcome restored = restoreVersion(files, history, destination, {1, {}}, kYes, kYes);
    EXPECT_EQ(restored.result, RestoreResult::CondFileCannotOpen);
    EXPECT_EQ(restored.refusal, TargetRefusal::ForeignLink);
    EXPECT_EQ(readFile(source + "/cond1.csv"), "the user's own cutting data\r\n");
    // The registration says the same of that link.
    const CommandOutcome again = registerOver("x");
    EXPECT_FALSE(again.succeeded());
}

TEST_F(RestoreSafety, TheQuestionsAreToldThePathTheTimeAndTheSizeOfTheVersion) {
    ASSERT_TRUE(registerOver("old bytes\r\n").succeeded());
    const HistoryVersion version = history.store->list(destination).versions.at(0);
    // Edited since, in place, to the same size: the second question is asked too.
    std::fstream(destination, std::ios::binary | std::ios::in | std::ios::out).put('#');
    std::vector<RestoreFacts> told;
    const ConfirmRestore record = [&told](const RestoreFacts& facts) {
        told.push_back(facts);
        return true;
    };
    const RestoreOutcome restored = restoreVersion(files, history, destination, {1, {}}, record, record);
    ASSERT_EQ(restored.result, RestoreResult::Restored);
    // The outcome names the same version, for the box after the restore.
    EXPECT_EQ(restored.facts.destination, destination);
    EXPECT_EQ(restored.facts.versionTimeNs, version.record.timeNs);
    EXPECT_EQ(restored.facts.versionSize, 11u);
    ASSERT_EQ(told.size(), 2u);
    for (const RestoreFacts& facts : told) {
        EXPECT_EQ(facts.destination, destination);
        EXPECT_EQ(facts.versionTimeNs, version.record.timeNs);
        EXPECT_EQ(facts.versionSize, 11u);
    }
    EXPECT_EQ(readFile(destination), "old bytes\r\n");
}

TEST_F(RestoreSafety, AFileWithTheSameInodeAndSizeButAnotherTimeWasChangedSince) {
    ASSERT_TRUE(registerOver("old\r\n").succeeded());
    // Only the modification time differs from what the registration wrote.
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, destination.c_str(), times, 0));
    int changedAsked = 0;
    const ConfirmRestore changed = [&changedAsked](const RestoreFacts&) {
        ++changedAsked;
        return false;
    };
    EXPECT_EQ(restoreVersion(files, history, destination, {1, {}}, kYes, changed).result,
              RestoreResult::Declined);
    EXPECT_EQ(changedAsked, 1);
}

// A group-writable old file is kept as a private, sealed copy: a restore puts
// its bytes back and records their sum, and a copy written to since is
// never put back.
TEST_F(RestoreSafety, ASealedCopyIsPutBackOnlyWhileItsSealHolds) {
    for (const bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "rewritten" : "as kept");
        std::ofstream(destination, std::ios::binary | std::ios::trunc) << "old bytes\r\n";
        ASSERT_EQ(0, ::chmod(destination.c_str(), 0664));
        CalcTable table{};
        ASSERT_TRUE(RegistrationCommand(files, NotePolicy::Report, &history)
                        .run({dir.str("in/cond1.csv"), dir.str("in/calc.csv"), ntbl}, table,
                             [](const std::string&) { return true; })
                        .succeeded());
        const HistoryVersion version = history.store->list(destination).versions.at(0);
        ASSERT_FALSE(version.record.linked);
        ASSERT_TRUE(version.record.seal.has_value());
        const std::string written = readFile(destination);
        if (rewritten) {
            for (const auto& f : std::filesystem::directory_iterator(dir.str("history")))
                if (std::filesystem::exists(f.path() / version.id / "data"))
                    std::ofstream(f.path() / version.id / "data", std::ios::binary | std::ios::trunc)
                        << "new bytes\r\n";
        }
        const RestoreOutcome restored = restoreVersion(files, history, destination, {1, {}}, kYes, kYes);
        if (rewritten) {
            EXPECT_EQ(restored.result, RestoreResult::VersionUnusable);
            EXPECT_EQ(readFile(destination), written);
            continue;
        }
        ASSERT_EQ(restored.result, RestoreResult::Restored);
        EXPECT_EQ(readFile(destination), "old bytes\r\n");
        bool summed = false;
        for (const HistoryVersion& v : history.store->list(destination).versions)
            if (v.id == version.id) summed = !v.record.sha256.empty() && !v.record.seal;
        EXPECT_TRUE(summed);
    }
}

// A record takes the path of the folder held, by its descriptor: a folder
// renamed after it was opened is recorded where it is, not where its old
// path leads now.
TEST_F(RestoreSafety, TheRecordNamesTheFolderThatWasWritten) {
    std::ofstream(destination, std::ios::binary) << "old\r\n";
    const FolderHold held = files.holdFolder(ntbl, {"COND", "STANDARD", "ball"}, 1);
    ASSERT_NE(held.folder, nullptr);
    const std::string moved = toolFolder + "-moved";
    ASSERT_EQ(0, ::rename(toolFolder.c_str(), moved.c_str()));
    ASSERT_EQ(0, ::symlink(source.c_str(), toolFolder.c_str()));
    HistoryKeeper keeper(history.store.get(), 0, "c", "k");
    keeper.aim(destination);  // the path as asked: now a link to the source folder
    OpenedOutput out = held.folder->openReplacement("cond1.csv", &keeper);
    ASSERT_NE(out.file, nullptr);
    ASSERT_TRUE(out.file->write("new\r\n"));
    ASSERT_TRUE(out.file->commit());
    out.file.reset();
    EXPECT_EQ(keeper.kept().destination, moved + "/cond1.csv");
    EXPECT_EQ(history.store->list(moved + "/cond1.csv").versions.size(), 1u);
    EXPECT_TRUE(history.store->list(destination).versions.empty());
    EXPECT_EQ(readFile(source + "/cond1.csv"), "the user's own cutting data\r\n");
}

// A colleague swaps the tool type's folder with his link in a tight loop
// while the user registers and restores: nothing is ever written through the
// link, and no record names the source folder.
TEST_F(RestoreSafety, FolderSwapsInALoopNeverLeadAWriteOutside) {
    const std::string link = toolFolder + "-link";
    ASSERT_EQ(0, ::symlink(source.c_str(), link.c_str()));
    ASSERT_EQ(0, ::lchown(link.c_str(), kColleague, kColleague));
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    const std::string base = toolFolder.substr(0, toolFolder.rfind('/'));
    std::thread colleague([&] {
        while (!stop) {
            if (::syscall(SYS_renameat2, AT_FDCWD, toolFolder.c_str(), AT_FDCWD, link.c_str(),
                          RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    int registered = 0;
    int restored = 0;
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
        CalcTable table{};
        const CommandOutcome r = RegistrationCommand(files, NotePolicy::Report, &history)
                                     .run({dir.str("in/cond1.csv"), dir.str("in/calc.csv"), ntbl}, table,
                                          [](const std::string&) { return true; });
        registered += r.succeeded() ? 1 : 0;
        const RestoreOutcome back = restoreVersion(files, history, destination, {1, {}}, kYes, kYes);
        restored += back.result == RestoreResult::Restored ? 1 : 0;
        refused += back.refusal == TargetRefusal::ForeignLink ? 1 : 0;
    }
    stop = true;
    colleague.join();
    EXPECT_GT(swaps.load(), 100);
    EXPECT_GT(registered + restored, 0);
    EXPECT_EQ(readFile(source + "/cond1.csv"), "the user's own cutting data\r\n");
    EXPECT_EQ(testing::listFolder(source), std::vector<std::string>{"cond1.csv"});
    for (const HistoryVersion& v : history.store->listAll().versions)
        EXPECT_EQ(v.record.destination.rfind(source, 0), std::string::npos) << v.record.destination;
    std::cout << "swaps " << swaps << ", registered " << registered << ", restored " << restored
              << ", refused as another's link " << refused << " of 100 each\n";
}

}  // namespace
}  // namespace vorlix
