// SPDX-License-Identifier: MIT
#include "command/restore_command.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command/registration_command.h"
#include "example_inputs.h"
#include "fake_file_system.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

// Answers the questions of a run in order and records them.
struct Answers {
    // Without replies the very first question fails the test, so an empty Answers states that
    // nothing may be asked.
    explicit Answers(std::vector<bool> given = {}) : replies(std::move(given)) {}
    std::vector<bool> replies;
    std::vector<std::string> asked;
    // The returned callback holds a pointer to this object, which must outlive it. Both questions
    // of one restore draw on the same replies, so {true, false} says Yes to the overwriting and No
    // to the changed file.
    ConfirmRestore question(const std::string& which) {
        return [this, which](const RestoreFacts& facts) {
            asked.push_back(which + " " + fileNameOf(facts.destination));
            // The question is recorded before this check, so the size is its number counted from
            // 1. With one reply a second question gives 2 > 1, which fails the test and answers
            // No.
            if (asked.size() > replies.size()) {
                ADD_FAILURE() << "unexpected question: " << which;
                return false;
            }
            // An element of vector<bool> is a proxy object. The cast gives both returns the type
            // bool, which the lambda needs to deduce a single return type.
            return static_cast<bool>(replies[asked.size() - 1]);
        };
    }
};

// Registrations and restores through the file-system seam; the history is a
// real store in a scratch folder (the fake's files reach it as memory files,
// so it copies them).
class RestoreTest : public ::testing::Test {
protected:
    RestoreTest() {
        files.addFolder("/n");
        files.addFolder("/n/COND");
        files.addFile("/in/cond1.csv", kExampleCut);
        files.addFile("/in/calc.csv", kExampleCalc);
        int error = 0;
        // A constructor cannot use the ASSERT macros, because they return from the function, so a
        // store that does not open is reported with EXPECT.
        history.store = HistoryStore::open(dir.str("history"), {}, error);
        EXPECT_NE(history.store, nullptr) << error;
    }

    // Puts the old content at the destination and registers over it with Yes. Afterwards the
    // destination holds the new output and the history one version, the old content; the tests
    // below start from that state.
    CommandOutcome registerOver(const std::string& old) {
        files.addFolder("/n/COND/STANDARD");
        files.addFolder("/n/COND/STANDARD/ball");
        files.addFile(kDestination, old);
        CalcTable table{};
        return RegistrationCommand(files, NotePolicy::Report, &history)
            .run({"/in/cond1.csv", "/in/calc.csv", "/n"}, table, [](const std::string&) { return true; });
    }

    // With the default choice the newest version is restored, that is, the content replaced last.
    // A second restore therefore reverses the first.
    RestoreOutcome restore(Answers& answers, VersionChoice which = {}) {
        return restoreVersion(files, history, kDestination, which, answers.question("overwrite"),
                              answers.question("changed"));
    }

    static constexpr const char* kDestination = "/n/COND/STANDARD/ball/cond1.csv";
    // Members are destroyed in reverse order, so the store in history goes before dir, in whose
    // folder it was opened.
    TempDir dir;
    FakeFileSystem files;
    UserHistory history;
};

TEST_F(RestoreTest, ARegistrationKeepsTheOldFileAndARestorePutsItBackByteForByte) {
    // CRLF line ends, a control byte and 0xff would reveal any conversion of text on the way. The
    // space after \xff also ends the escape, since the b of "binary" is a hex digit.
    const std::string old = "[COND]\r\nwork-mat=OLD\r\n\x01\xff binary too\r\n";
    const CommandOutcome registered = registerOver(old);
    ASSERT_TRUE(registered.succeeded());
    EXPECT_TRUE(registered.kept.replaced);
    EXPECT_EQ(registered.kept.result, KeepResult::Kept);
    EXPECT_EQ(registered.kept.destination, kDestination);
    const std::string written = files.content(kDestination).value();
    // Were both contents equal, the comparison after the restore would prove nothing.
    ASSERT_NE(written, old);

    Answers answers({true});
    const RestoreOutcome restored = restore(answers);
    EXPECT_EQ(restored.result, RestoreResult::Restored);
    EXPECT_EQ(messageOf(restored.result), msg::Restored);
    EXPECT_EQ(answers.asked,
              std::vector<std::string>{"overwrite cond1.csv"});  // unchanged since: one question
    EXPECT_EQ(files.content(kDestination), old);
    EXPECT_EQ(files.openReplacements, 0);

    // The restore replaced the registered file, which is now a version too: undo the undo.
    EXPECT_EQ(restored.kept.result, KeepResult::Kept);
    // The registration kept the old content and the restore kept the registered file, which makes
    // two. The newest comes first, so index 0 is the one the restore kept.
    const HistoryListing listing = history.store->list(kDestination);
    ASSERT_EQ(listing.versions.size(), 2u);
    EXPECT_EQ(listing.versions[0].record.cuttingFile, "");  // replaced by a restore
    // One reply is enough again: a file written by a restore counts as unchanged, just like one
    // written by a registration.
    Answers again({true});
    EXPECT_EQ(restore(again).result, RestoreResult::Restored);
    EXPECT_EQ(files.content(kDestination), written);
}

TEST_F(RestoreTest, ADeclinedRestoreChangesNothing) {
    ASSERT_TRUE(registerOver("old").succeeded());
    const std::string written = files.content(kDestination).value();
    Answers answers({false});
    EXPECT_EQ(restore(answers).result, RestoreResult::Declined);
    EXPECT_EQ(messageOf(RestoreResult::Declined), 0);
    EXPECT_EQ(files.content(kDestination), written);
    // The one version is the registration's. A declined restore adds no copy of the file it would
    // have replaced.
    EXPECT_EQ(history.store->list(kDestination).versions.size(), 1u);
}

TEST_F(RestoreTest, AFileChangedSinceIsRestoredOnlyAfterTheSecondQuestion) {
    ASSERT_TRUE(registerOver("old").succeeded());
    // Someone registered again without a history: a new file stands there.
    files.addFile(kDestination, "a colleague's");
    Answers no({true, false});
    EXPECT_EQ(restore(no).result, RestoreResult::Declined);
    EXPECT_EQ(no.asked, (std::vector<std::string>{"overwrite cond1.csv", "changed cond1.csv"}));
    EXPECT_EQ(files.content(kDestination), "a colleague's");

    Answers yes({true, true});
    EXPECT_EQ(restore(yes).result, RestoreResult::Restored);
    EXPECT_EQ(files.content(kDestination), "old");
    // The restore before this one kept the colleague's file as the newest version, so this one
    // brings it back. Spare replies do not fail a test, so the number of questions is left open
    // here.
    Answers back({true, true});
    EXPECT_EQ(restore(back).result, RestoreResult::Restored);
    EXPECT_EQ(files.content(kDestination), "a colleague's");
}

TEST_F(RestoreTest, AMissingFileIsRestoredWithoutAQuestion) {
    ASSERT_TRUE(registerOver("old").succeeded());
    // With no file at the destination there is nothing to overwrite and nothing to keep, hence no
    // question and no replaced file in the outcome.
    files.remove(kDestination);
    Answers none;
    const RestoreOutcome restored = restore(none);
    EXPECT_EQ(restored.result, RestoreResult::Restored);
    EXPECT_EQ(files.content(kDestination), "old");
    EXPECT_TRUE(none.asked.empty());
    EXPECT_FALSE(restored.kept.replaced);
}

TEST_F(RestoreTest, FailuresLeaveTheFileAsItWas) {
    ASSERT_TRUE(registerOver("old").succeeded());
    const std::string written = files.content(kDestination).value();
    struct Case {
        const char* name;
        VersionChoice which;
        FakeFileSystem::Step failAt;
        RestoreResult result;
    };
    // A choice is a number and an id. One version exists, so number 2 finds none; number 1 exists,
    // but the id "v-0" does not match it and the choice is refused too. The other cases take the
    // default version and break one step of the writing.
    const Case cases[] = {
        {"no such number", {2, {}}, FakeFileSystem::Step::None, RestoreResult::NoSuchVersion},
        {"no such id", {1, "v-0"}, FakeFileSystem::Step::None, RestoreResult::NoSuchVersion},
        {"replacement refused", {}, FakeFileSystem::Step::Open, RestoreResult::CondFileCannotOpen},
        {"write fails", {}, FakeFileSystem::Step::Write, RestoreResult::CondFileCannotOpen},
        {"rename fails", {}, FakeFileSystem::Step::Rename, RestoreResult::CondFileCannotOpen},
    };
    // The cases share one file system and one history, so each must leave both as it found them or
    // the next one starts from a wrong state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.failAt = c.failAt;
        Answers answers({true});
        const RestoreOutcome restored = restore(answers, c.which);
        EXPECT_EQ(restored.result, c.result);
        EXPECT_NE(messageOf(restored.result), 0);
        EXPECT_EQ(files.content(kDestination), written);
        // Nothing the failed restore kept stays behind.
        EXPECT_EQ(history.store->list(kDestination).versions.size(), 1u);
    }
}

TEST_F(RestoreTest, AVersionChangedOnDiskIsNeverPutBack) {
    ASSERT_TRUE(registerOver("old bytes").succeeded());
    const std::string written = files.content(kDestination).value();
    const HistoryListing listing = history.store->list(kDestination);
    ASSERT_EQ(listing.versions.size(), 1u);
    // The copy's bytes, edited in place.
    bool edited = false;
    // The folder between the history's root and the version's id is not known here, so each one is
    // tried for <id>/data.
    for (const auto& folder : std::filesystem::directory_iterator(dir.str("history"))) {
        const auto data = folder.path() / listing.versions[0].id / "data";
        if (std::filesystem::exists(data)) {
            // The new bytes have the same length as the old, nine, so a comparison of sizes would
            // not notice the edit. The path is made relative because dir.write is given paths
            // below the scratch folder.
            dir.write(std::filesystem::relative(data, dir.path()).string(), "old BYTES");
            edited = true;
        }
    }
    ASSERT_TRUE(edited);
    Answers answers({true});
    EXPECT_EQ(restore(answers).result, RestoreResult::VersionUnusable);
    EXPECT_EQ(files.content(kDestination), written);
}

TEST_F(RestoreTest, WithoutAHistoryNothingIsKeptAndARestoreSaysSo) {
    // No store is set, only the error that explains why. Both the registration and the restore
    // must hand on that error.
    UserHistory unusable;
    unusable.error = EACCES;
    files.addFolder("/n/COND/STANDARD");
    files.addFolder("/n/COND/STANDARD/ball");
    files.addFile(kDestination, "old");
    CalcTable table{};
    const CommandOutcome registered =
        RegistrationCommand(files, NotePolicy::Report, &unusable)
            .run({"/in/cond1.csv", "/in/calc.csv", "/n"}, table, [](const std::string&) { return true; });
    EXPECT_TRUE(registered.succeeded());  // a version not kept fails no registration
    EXPECT_TRUE(registered.kept.notKept());
    EXPECT_EQ(registered.kept.error, EACCES);
    // No replies: the restore has to end before it asks anything.
    Answers none;
    const RestoreOutcome restored = restoreVersion(files, unusable, kDestination, {},
                                                   none.question("overwrite"), none.question("changed"));
    EXPECT_EQ(restored.result, RestoreResult::HistoryUnavailable);
    EXPECT_EQ(restored.systemError, EACCES);
}

}  // namespace
}  // namespace vorlix::testing
