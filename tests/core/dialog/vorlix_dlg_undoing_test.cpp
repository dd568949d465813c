// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "catalogue/note_texts.h"
#include "dialog_fixture.h"
#include "failure_cases.h"
#include "fake_file_system.h"
#include "recording_launcher.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

using C = ControlId;

// The window menu's undo item over the real file system, the history in the scratch folder.
class Undoing : public DialogFixture {
protected:
    // The dialog receives the address of the history before the store is opened in the body, so it
    // must look at the store when it is used and not while it is being built.
    Undoing() : undoing(port, Language::Japanese, files, nullptr, &history) {
        int error = 0;
        history.store = HistoryStore::open(dir.str("history"), {}, error);
        // An EXPECT and not an ASSERT: the ASSERT macros return from the function, which a
        // constructor does not allow. A failure prints the error number.
        EXPECT_NE(history.store, nullptr) << error;
    }
    // The local time the newest version of `path` was kept, as strftime writes it.
    std::string keptAt(const std::string& path) const {
        const HistoryListing listing = history.store->list(path);
        // Without a version there is no front element to read. The text returned instead cannot
        // match a menu caption, so the comparing check fails visibly.
        if (listing.versions.empty()) return "no version";
        // Whole division turns nanoseconds into seconds and drops the fraction: 1500000000 becomes
        // 1.
        const auto seconds = static_cast<std::time_t>(listing.versions.front().record.timeNs / 1000000000);
        std::tm local{};
        char text[16] = {};
        ::localtime_r(&seconds, &local);
        std::strftime(text, sizeof text, "%H:%M:%S", &local);
        return text;
    }
    // The ids of the boxes shown since a count taken earlier. The start must not exceed the number
    // of boxes now, or the range would begin past its end.
    std::vector<MessageId> boxesAfter(std::size_t from) const {
        const std::vector<MessageId> all = port.boxIds();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

    // Declared before the dialog that keeps its address, so it is built first and outlives it.
    UserHistory history;
    CVorlixDlg undoing;
};

// Follows one file through a first registration, a replacement, an undo and another replacement.
// The menu item appears with the first replacement and from then on is only enabled or greyed.
TEST_F(Undoing, AppearsAfterAReplacingRegistrationPutsTheFileBackThenIsGreyed) {
    ASSERT_EQ(undoing.onRegCndFile().stage(), Stage::Completed);
    EXPECT_FALSE(port.undoMenuItem.has_value());  // a new file: nothing to undo, no item
    const std::string first = readFile(destination());
    // An unusual mode on the first file, so that the check after the undo can tell restored
    // permissions from default ones.
    ASSERT_EQ(0, ::chmod(destination().c_str(), 0604));
    // Other input makes the second registration write other contents. With the same contents, a
    // file put back could not be told from one left alone.
    dir.write("in/cond1.csv", "TOOL_TYPE,BALL\nWORK_MAT,Z\n1,1,1\n");
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(undoing.onRegCndFile().stage(), Stage::Completed);
    ASSERT_TRUE(port.undoMenuItem.has_value());
    EXPECT_EQ(port.undoMenuItem->text, "直前の登録を元に戻す(&U) (" + keptAt(destination()) + " の版)");
    EXPECT_TRUE(port.undoMenuItem->enabled);
    EXPECT_NE(readFile(destination()), first);

    const std::size_t before = port.boxes.size();
    port.answers = {BoxAnswer::Yes};
    undoing.onSysCommand(kUndoCommand);
    EXPECT_EQ(boxesAfter(before), (std::vector<MessageId>{msg::OverwriteQuestion, msg::Restored}));
    EXPECT_EQ(port.boxes.back().kind, BoxKind::Information);
    EXPECT_EQ(port.boxes.back().text, "加工条件ファイルを元に戻しました。");
    EXPECT_EQ(readFile(destination()), first);
    struct stat st {};
    ASSERT_EQ(0, ::stat(destination().c_str(), &st));
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_FALSE(port.undoMenuItem->enabled);
    EXPECT_FALSE(undoing.canUndo());
    undoing.onSysCommand(kUndoCommand);  // greyed: nothing happens
    // Two boxes came from the undo itself, the question and the message. The second command added
    // none.
    EXPECT_EQ(port.boxes.size(), before + 2);

    // The next registration that replaces a file enables it again.
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(undoing.onRegCndFile().stage(), Stage::Completed);
    EXPECT_TRUE(port.undoMenuItem->enabled);
}

// The undo's questions name the whole path and the version; the file the undo
// replaced is a version too, which the redo item puts back, and the undo item
// then names the version the redo kept.
TEST_F(Undoing, QuestionsNameThePathAndTheVersionAndRedoPutsBackTheUndoneFile) {
    // A file at the destination before the first registration makes that registration a
    // replacement, so it can be undone at once.
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old\r\n");
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(undoing.onRegCndFile().stage(), Stage::Completed);
    const std::string registered = readFile(destination());
    // Read before the undo, because the undo keeps a version of its own and keptAt would then give
    // the time of that newer one.
    const std::string version = keptAt(destination());
    EXPECT_FALSE(port.redoMenuItem.has_value());

    const std::size_t before = port.boxes.size();
    port.answers = {BoxAnswer::Yes};
    undoing.onSysCommand(kUndoCommand);
    ASSERT_EQ(boxesAfter(before), (std::vector<MessageId>{msg::OverwriteQuestion, msg::Restored}));
    const std::string told = port.boxes[before].informativeText;
    EXPECT_EQ(told.substr(0, told.find('\n')), "登録先: " + destination());
    // The version is named with its size: old followed by a carriage return and a line feed makes
    // 5 bytes.
    EXPECT_NE(told.find(version + " (5 バイト)"), std::string::npos) << told;
    EXPECT_EQ(readFile(destination()), "old\r\n");
    ASSERT_TRUE(port.redoMenuItem.has_value());
    EXPECT_TRUE(port.redoMenuItem->enabled);
    // The newest version is now the registered file that the undo replaced, so keptAt gives the
    // time that the redo item must name.
    EXPECT_EQ(port.redoMenuItem->text, "元に戻した登録をやり直す(&R) (" + keptAt(destination()) + " の版)");
    EXPECT_FALSE(port.undoMenuItem->enabled);

    port.answers = {BoxAnswer::Yes};
    undoing.onSysCommand(kRedoCommand);
    EXPECT_EQ(readFile(destination()), registered);
    EXPECT_FALSE(port.redoMenuItem->enabled);
    EXPECT_TRUE(port.undoMenuItem->enabled);
    // The redo kept the old file as a version again, so undo and redo can follow each other.
    port.answers = {BoxAnswer::Yes};
    undoing.onSysCommand(kUndoCommand);
    EXPECT_EQ(readFile(destination()), "old\r\n");
}

// The disk, but for one file that cannot be read (tests run as root, whom
// the kernel lets read anything).
class UnreadableFile final : public FileSystem {
public:
    explicit UnreadableFile(std::string path) : path_(std::move(path)) {}
    PathKind probe(const std::string& path, int* error = nullptr) const override {
        return disk_.probe(path, error);
    }
    bool isReadableFile(const std::string& path) const override {
        // The paths are compared as text, so the file must be asked for in exactly the spelling
        // given to the constructor.
        return path != path_ && disk_.isReadableFile(path);
    }
    std::optional<FileIdentity> identity(const std::string& path) const override {
        return disk_.identity(path);
    }
    OpenedInput openForReading(const std::string& path) override { return disk_.openForReading(path); }
    void createDirectory(const std::string& path) override { disk_.createDirectory(path); }
    OpenedOutput openReplacement(const std::string& target) override { return disk_.openReplacement(target); }
    FolderHold holdFolder(const std::string& base, const std::vector<std::string>& steps,
                          std::size_t createFrom) override {
        FolderHold hold = disk_.holdFolder(base, steps, createFrom);
        // A hold that failed has no folder to wrap and is passed on as it is. Without the wrapper,
        // a question asked through the held folder would go straight to the disk and find the file
        // readable.
        if (hold.folder) hold.folder = std::make_unique<Folder>(std::move(hold.folder), path_);
        return hold;
    }

private:
    // The file is unreadable as its held folder answers.
    class Folder final : public HeldFolder {
    public:
        Folder(std::unique_ptr<HeldFolder> folder, const std::string& path)
            : folder_(std::move(folder)), path_(path) {}
        FolderEntry entry(const std::string& name) override { return folder_->entry(name); }
        bool readable(const std::string& name) override {
            // The full path is put together from the folder's real path and the name, so path_
            // must itself be free of symbolic links to match.
            return folder_->realPath() + "/" + name != path_ && folder_->readable(name);
        }
        int replacementRefusal(const std::string& name) override { return folder_->replacementRefusal(name); }
        OpenedOutput openReplacement(const std::string& name, ReplacedFileKeeper* keeper) override {
            return folder_->openReplacement(name, keeper);
        }
        const std::string& realPath() const noexcept override { return folder_->realPath(); }

    private:
        std::unique_ptr<HeldFolder> folder_;
        // Refers to the string of the enclosing file system, which must therefore outlive each
        // folder it hands out.
        const std::string& path_;
    };

    PosixFileSystem disk_;
    std::string path_;
};

// Before anything is replaced, 2201 says when the old file will not be kept:
// one that cannot be read, or a history that cannot be used. Kept, nothing is said.
TEST_F(Undoing, TheQuestionSaysBeforehandWhatCannotBeUndone) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    UnreadableFile unreadable(destination());
    // A history with an error and no store stands for a history folder that cannot be used.
    UserHistory unusable;
    unusable.error = EACCES;
    struct Case {
        const char* name;
        // References, so that the rows use the objects of the test and its fixture themselves.
        // Those must live as long as the table.
        FileSystem& files;
        UserHistory& history;
        std::string told;  // the line after the destination's, empty for none
    };
    const Case cases[] = {
        {"kept", files, history, ""},
        {"unreadable", unreadable, history,
         "この置き換えは元に戻せません: 現在のファイルを読めないため、履歴に残せません。"},
        {"no history", files, unusable,
         "この置き換えは元に戻せません: 加工条件ファイルの履歴フォルダを使用できません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The port is shared by the three dialogs, so the boxes of the row before must go before
        // the ids are compared.
        port.boxes.clear();
        CVorlixDlg d(port, Language::Japanese, c.files, nullptr, &c.history);
        // Answering No leaves the file in place, so each row starts from the same old file and the
        // question is the only box.
        port.answers = {BoxAnswer::No};
        EXPECT_EQ(d.onRegCndFile().result, StageResult{RegistrationResult::Declined});
        ASSERT_EQ(port.boxIds(), std::vector<MessageId>{msg::OverwriteQuestion});
        const std::string& told = port.boxes[0].informativeText;
        const std::size_t line = told.find('\n');
        EXPECT_EQ(told.substr(0, line), "登録先: " + destination());
        // With a single line, find returns npos, and adding 1 would wrap to 0 and compare the
        // whole text. That case is therefore handled apart and gives an empty string.
        EXPECT_EQ(line == std::string::npos ? "" : told.substr(line + 1), c.told);
        EXPECT_EQ(readFile(destination()), "old");
    }
}

// Declining must not use up the undo, as the same version is needed for the second try.
TEST_F(Undoing, ADeclinedUndoChangesNothingAndStaysAvailable) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(undoing.onRegCndFile().stage(), Stage::Completed);
    const std::string written = readFile(destination());
    port.answers = {BoxAnswer::No};
    undoing.onUndoLastRegistration();
    EXPECT_EQ(readFile(destination()), written);
    EXPECT_TRUE(port.undoMenuItem->enabled);
    // Changed since by someone else: the second question, then the file comes back.
    dir.write("ntbl/COND/STANDARD/ball/other.tmp", "theirs");
    // The rename puts another file under the destination's name instead of writing into the
    // registered one, so the undo finds something it did not register.
    ASSERT_EQ(0, std::rename(dir.str("ntbl/COND/STANDARD/ball/other.tmp").c_str(), destination().c_str()));
    const std::size_t before = port.boxes.size();
    // One answer for the usual question and one for the question about the change. Both must be
    // Yes before the file is replaced.
    port.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
    undoing.onUndoLastRegistration();
    EXPECT_EQ(boxesAfter(before),
              (std::vector<MessageId>{msg::OverwriteQuestion, msg::ChangedSinceQuestion, msg::Restored}));
    EXPECT_EQ(readFile(destination()), "old");
}

// A history that cannot be used does not stop the registration: it completes, and the warning
// follows the success message.
TEST_F(Undoing, AVersionNotKeptIsSaidOnceAndLeavesNothingToUndo) {
    UserHistory unusable;
    unusable.error = EACCES;
    // A second dialog on the fixture's port. The fixture's own dialog registers nothing here, so
    // an undo item on the port could come from this one only.
    CVorlixDlg d(port, Language::Japanese, files, nullptr, &unusable);
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(d.onRegCndFile().stage(), Stage::Completed);
    EXPECT_EQ(port.boxIds(),
              (std::vector<MessageId>{msg::OverwriteQuestion, msg::Registered, msg::VersionNotKept}));
    EXPECT_EQ(port.boxes.back().kind, BoxKind::Warning);
    EXPECT_EQ(port.boxes.back().caption, "警告");
    EXPECT_FALSE(d.canUndo());
    EXPECT_FALSE(port.undoMenuItem.has_value());
}

}  // namespace
}  // namespace vorlix::testing
