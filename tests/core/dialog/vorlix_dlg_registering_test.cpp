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

using Registering = DialogFixture;

TEST_F(Registering, EndsWithTheCompletionBoxAndTheFocusedPreview) {
    const CommandOutcome outcome = dlg.onRegCndFile();
    EXPECT_EQ(outcome.stage(), Stage::Completed);
    EXPECT_EQ(readFile(destination()), exampleOutput());
    EXPECT_EQ(dlg.lastCondFilePath(), destination());
    // A registration that ran leaves the table empty, so no values of this calculation file reach
    // the next press.
    EXPECT_EQ(dlg.calcTable(), CalcTable{});
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(port.boxes[0].textId, msg::Registered);
    EXPECT_EQ(port.boxes[0].caption, "情報");
    EXPECT_EQ(port.boxes[0].text, "加工条件ファイルを登録しました。");
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));
    EXPECT_EQ(port.focus(), C::PreviwCndFile);
}

// Text 2102 stays; a warning icon, what was done where, the count and the
// first notes beneath it, every note in the details.
TEST_F(Registering, NotesComeWithTheCompletionBox) {
    std::string cut = kExampleCut;
    // The blank after the first comma earns each of these rows one note. Seven notes are more than
    // the five the box lists, so the shortening shows.
    for (int i = 0; i < 7; ++i) cut += "4.0, " + std::to_string(i) + ",1200\n";
    dir.write("in/cond1.csv", cut);
    const CommandOutcome outcome = dlg.onRegCndFile();
    EXPECT_EQ(outcome.stage(), Stage::Completed);
    ASSERT_EQ(port.boxes.size(), 1u);
    const MessageBoxRequest& box = port.boxes[0];
    EXPECT_EQ(box.kind, BoxKind::Information);
    EXPECT_EQ(box.text, "加工条件ファイルを登録しました。");
    EXPECT_TRUE(box.warningIcon);
    std::vector<std::string> lines;
    for (const ReadingNote& note : outcome.cuttingNotes.notes()) {
        EXPECT_EQ(note.kind, NoteKind::CutRowWhiteSpace);
        // The expected texts are built from the notes of the outcome, so the box is checked
        // against what the reading reported, with file and line in front of each.
        lines.push_back(cutFile + ":" + std::to_string(note.line) + ": " +
                        noteText(Language::Japanese, note));
    }
    ASSERT_EQ(lines.size(), 7u);
    std::string details;
    for (const std::string& line : lines) details += (details.empty() ? "" : "\n") + line;
    EXPECT_EQ(box.detailedText, details);
    // The counts are the same as in the next test, which lacks the seven added rows: those rows
    // raise the notes but not the 10 records.
    std::string informative = "作成しました: " + destination() +
                              "\n書き込み: 3 セクション、10 レコード\n読み取りの注記が 7 件あります:";
    // Five of the seven notes are listed and the closing "…" stands for the other two, which are
    // found in the details.
    for (std::size_t i = 0; i < 5; ++i) informative += "\n" + lines[i];
    EXPECT_EQ(box.informativeText, informative + "\n…");
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));
}

// Without notes the box tells only where the file went and what it holds;
// the second run replaces it (no history here: no version is named).
TEST_F(Registering, WithoutNotesTheCompletionBoxTellsOnlyWhatWasDone) {
    dlg.onRegCndFile();
    // Set after the first run, which creates the file and asks nothing.
    port.answers = {BoxAnswer::Yes};
    dlg.onRegCndFile();
    ASSERT_EQ(port.boxIds(),
              (std::vector<MessageId>{msg::Registered, msg::OverwriteQuestion, msg::Registered}));
    const std::string counts = "\n書き込み: 3 セクション、10 レコード";
    EXPECT_EQ(port.boxes[0].informativeText, "作成しました: " + destination() + counts);
    EXPECT_EQ(port.boxes[2].informativeText, "置き換えました: " + destination() + counts);
    // Index 1 is the overwrite question, so only the two completion boxes are looked at.
    for (std::size_t i : {0u, 2u}) {
        EXPECT_FALSE(port.boxes[i].warningIcon);
        EXPECT_EQ(port.boxes[i].detailedText, "");
    }
}

// A file that is no comma-separated text: the box says so, with the file.
TEST_F(Registering, AFailuresBoxNamesTheCauseOfAnUnreadableFile) {
    // The tabs concern the file as a whole, so the text beneath the message gives the path without
    // a line number, unlike a note.
    dir.write("in/cond1.csv", "TOOL_TYPE\tball\nWORK_MAT\tA\n1.0\t800\t300\n");
    dlg.onRegCndFile();
    ASSERT_EQ(port.boxIds(), std::vector<MessageId>{msg::CuttingRowsInvalid});
    EXPECT_EQ(port.boxes[0].informativeText,
              cutFile + ": 項目がタブで区切られています。カンマ区切り (CSV) で保存してください");
}

TEST_F(Registering, DeclinedReplacementShowsNothingAfterTheQuestion) {
    // The file is put there by hand and this dialog has registered nothing, so after the No there
    // is still no path to preview and the button stays disabled.
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old content");
    port.answers = {BoxAnswer::No};
    const CommandOutcome outcome = dlg.onRegCndFile();
    EXPECT_EQ(outcome.result, StageResult{RegistrationResult::Declined});
    ASSERT_EQ(port.boxes.size(), 1u);  // the question and nothing after it
    EXPECT_EQ(port.boxes[0].kind, BoxKind::Question);
    EXPECT_EQ(port.boxes[0].caption, "確認");
    EXPECT_EQ(
        port.boxes[0].text,
        "登録先のフォルダには既に\"cond1.csv\"ファイルが存在します。\n現在のファイルに上書きしますか？");
    EXPECT_EQ(readFile(destination()), "old content");
    EXPECT_EQ(dlg.lastCondFilePath(), "");
    EXPECT_FALSE(port.enabled(C::PreviwCndFile));
    // A declined registration has run as far as the question, and that is enough to empty the
    // table.
    EXPECT_EQ(dlg.calcTable(), CalcTable{});
}

// Stopped while it ran, in three steps as a window with a worker runs it: no
// box, the focus and the preview button as they were, the old file kept.
TEST_F(Registering, AStoppedRegistrationShowsNothingAndChangesNothing) {
    // A first registration supplies the file to protect, the path and the enabled preview button
    // that the stopped one must leave alone.
    ASSERT_EQ(dlg.onRegCndFile().stage(), Stage::Completed);
    const std::string first = readFile(destination());
    const std::string firstPath = dlg.lastCondFilePath();
    port.boxes.clear();
    port.setFocus(C::RegCndFile);
    // Setting the focus may itself be recorded as a move, so the list is emptied afterwards and
    // holds only what the stopped run does.
    port.focusMoves.clear();

    std::stop_source stop;
    // The order is begin, run, end: begin yields the paths that run works on, and end takes the
    // outcome of run and shows it, which for a cancelled one means nothing.
    const CommandPaths paths = dlg.beginRegistration();
    const CommandOutcome outcome =
        dlg.runRegistration(paths,
                            [&](const OverwriteFacts&) {
                                // The stop comes together with a Yes. The result is still
                                // Cancelled, so the stop must be looked at after the question as
                                // well, before the old file is replaced.
                                stop.request_stop();  // Cancel pressed while the question was on its way
                                return true;
                            },
                            {stop.get_token(), {}}, {});
    dlg.endRegistration(outcome);
    EXPECT_EQ(outcome.result, StageResult{RegistrationResult::Cancelled});
    EXPECT_EQ(outcome.message(), 0);
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_TRUE(port.focusMoves.empty());
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));
    EXPECT_EQ(dlg.lastCondFilePath(), firstPath);
    EXPECT_EQ(readFile(destination()), first);
    // The old file is the sole entry, so the stopped run left no half-written replacement beside
    // it.
    EXPECT_EQ(listFolder(dir.str("ntbl/COND/STANDARD/ball")), std::vector<std::string>{"cond1.csv"});
    EXPECT_EQ(dlg.calcTable(), CalcTable{});
}

TEST_F(Registering, SecondRunAsksAndYesReplaces) {
    ASSERT_EQ(dlg.onRegCndFile().stage(), Stage::Completed);
    // BALL in capitals leads to the same "ball" folder as before, so this run meets the first
    // one's file and has to ask.
    dir.write("in/cond1.csv", "TOOL_TYPE,BALL\nWORK_MAT,Z\n1,1,1\n");
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(dlg.onRegCndFile().stage(), Stage::Completed);
    EXPECT_EQ(port.boxIds(),
              (std::vector<MessageId>{msg::Registered, msg::OverwriteQuestion, msg::Registered}));
    // The new work material shows that the second run's content stands there, not the first run's.
    EXPECT_NE(readFile(destination()).find("work-mat=Z\r\n"), std::string::npos);
}

// The real file system, but every input breaks down on its second line as
// exhausted memory would, on whichever thread reads it.
class BreakingFileSystem final : public FileSystem {
public:
    // This and the other calls apart from openForReading go straight to the real file system, so
    // only the reading of inputs breaks.
    PathKind probe(const std::string& path, int* error) const override { return real_.probe(path, error); }
    bool isReadableFile(const std::string& path) const override { return real_.isReadableFile(path); }
    std::optional<FileIdentity> identity(const std::string& path) const override {
        return real_.identity(path);
    }
    OpenedInput openForReading(const std::string& path) override {
        OpenedInput opened = real_.openForReading(path);
        // Only a file that did open is wrapped. A failed opening passes through unchanged, with
        // what the real file system reported.
        if (opened.file) opened.file = std::make_unique<Breaking>(std::move(opened.file));
        return opened;
    }
    void createDirectory(const std::string& path) override { real_.createDirectory(path); }
    OpenedOutput openReplacement(const std::string& target) override { return real_.openReplacement(target); }
    FolderHold holdFolder(const std::string& base, const std::vector<std::string>& steps,
                          std::size_t createFrom) override {
        return real_.holdFolder(base, steps, createFrom);
    }

private:
    class Breaking final : public InputFile {
    public:
        explicit Breaking(std::unique_ptr<InputFile> inner) : inner_(std::move(inner)) {}
        bool nextLine(std::string& line) override {
            // The inner file counts the lines read so far. The first call sees 0 and reads a line;
            // the second sees 1 and throws, so a file of one line breaks as well when its end is
            // looked for.
            if (inner_->lineNumber() >= 1) throw std::bad_alloc();
            const bool got = inner_->nextLine(line);
            // The line number is kept in the base class, so the wrapper has to copy the inner
            // file's count or its own would not move.
            lineNumber_ = inner_->lineNumber();
            return got;
        }
        bool failed() const noexcept override { return inner_->failed(); }
        FileIdentity identity() const noexcept override { return inner_->identity(); }
        std::string fileStart(std::size_t bytes) override { return inner_->fileStart(bytes); }

    private:
        std::unique_ptr<InputFile> inner_;
    };
    PosixFileSystem real_;
};

TEST_F(Registering, ABreakdownInsideIsTheBoxOfAConditionFileNotWritten) {
    const std::string old = dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old content");
    BreakingFileSystem breaking;
    // This dialog shares the port with the fixture's one, so its boxes, focus and fields are read
    // from the same place as elsewhere.
    CVorlixDlg broken(port, Language::Japanese, breaking, nullptr);
    broken.onInitDialog();
    port.setText(C::CutFile, cutFile);
    port.setText(C::CalFile, calFile);
    port.setText(C::NtblPath, ntbl);
    // Emptied last, so that only boxes of the two calls below are counted.
    port.boxes.clear();
    // The calculation file breaks first; on its own, the cutting-condition file.
    EXPECT_EQ(broken.onRegCndFile().result, StageResult{RegistrationResult::CondFileCannotOpen});
    // The exception does not leave the dialog on either path. The stage on its own returns -3 and
    // shows the same box as the whole press, so two equal boxes are expected.
    EXPECT_EQ(broken.registerConditionFile(), -3);
    EXPECT_EQ(port.boxIds(), (std::vector<MessageId>{msg::CondFileCannotOpen, msg::CondFileCannotOpen}));
    EXPECT_EQ(port.focus(), C::RefNTBL);
    EXPECT_EQ(readFile(old), "old content");
    EXPECT_EQ(fs::directory_iterator(ntbl + "/COND/STANDARD/ball")->path().filename(), "cond1.csv");
    EXPECT_EQ(broken.calcTable(), CalcTable{});
}

TEST_F(Registering, PreviewKeepsItsStateAfterAFailure) {
    ASSERT_EQ(dlg.onRegCndFile().stage(), Stage::Completed);
    // "nope" is no known tool type, so this registration fails after an earlier one succeeded.
    port.setText(C::CutFile, dir.write("in/bad.csv", "TOOL_TYPE,nope\nWORK_MAT,A\n1,2,3\n"));
    EXPECT_EQ(dlg.onRegCndFile().result, StageResult{RegistrationResult::ToolTypeInvalid});
    // The button and the path still belong to the earlier success, so the preview goes on opening
    // a file that exists.
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));
    EXPECT_EQ(dlg.lastCondFilePath(), destination());
}

TEST_F(Registering, EachStageAloneShowsItsOwnBoxAndReturnsItsCode) {
    port.setText(C::NtblPath, "");
    EXPECT_EQ(dlg.validateInputs(), -1);
    EXPECT_EQ(port.boxIds(), std::vector<MessageId>{msg::NtblNotSet});

    port.setText(C::CalFile, dir.write("in/bad.csv", "x\n"));
    // The folder field is still empty here, yet the complaint is about the calculation file: this
    // stage does not repeat the checks of validateInputs.
    EXPECT_EQ(dlg.readCalculationFile(), -2);
    EXPECT_EQ(port.boxIds().back(), msg::CalFileInvalidContent);
    // The focus is noted at the moment the box appears, which shows that it is moved before the
    // box and not after it.
    EXPECT_EQ(port.focusAtBox.back(), C::OpenCalFile);

    port.setText(C::CalFile, calFile);
    port.setText(C::NtblPath, ntbl);
    // The next stage works on the table this one fills, so the reading must succeed first.
    ASSERT_EQ(dlg.readCalculationFile(), 0);
    EXPECT_EQ(dlg.calcTable().column(1).ncRowsComplete, 1);
    EXPECT_EQ(dlg.registerConditionFile(), 0);
    // The two boxes are those of the failures above.
    EXPECT_EQ(port.boxes.size(), 2u);  // the stage alone shows no completion box
    EXPECT_EQ(dlg.lastCondFilePath(), destination());
    EXPECT_EQ(dlg.calcTable(), CalcTable{});
}

// Blanks around a path in a field are the dialog's to trim: a field of blanks
// is empty, and blanks around a path do not change the file it names.
TEST_F(Registering, TrimsTheFieldsItHandsOn) {
    struct Case {
        const char* name;
        std::string cut, cal, ntbl;
        MessageId message;
        C focus;
    };
    // A field of blanks gives the message and the focus of an unset field. The registering case
    // comes last; the three before it write nothing, so no overwrite question joins its box.
    const Case cases[] = {
        {"blank cutting file", " \t ", calFile, ntbl, msg::CutFileNotSet, C::RefCutFile},
        {"blank calculation file", cutFile, " ", ntbl, msg::CalFileNotSet, C::RefCalFile},
        {"blank folder", cutFile, calFile, "  ", msg::NtblNotSet, C::RefNTBL},
        {"blanks around each path", "  " + cutFile + " \t", "\t" + calFile, " " + ntbl + "\n",
         msg::Registered, C::PreviwCndFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.setText(C::CutFile, c.cut);
        port.setText(C::CalFile, c.cal);
        port.setText(C::NtblPath, c.ntbl);
        port.boxes.clear();
        dlg.onRegCndFile();
        EXPECT_EQ(port.boxIds(), std::vector<MessageId>{c.message});
        EXPECT_EQ(port.focus(), c.focus);
        EXPECT_EQ(port.controlText(C::CutFile), c.cut);  // the field keeps its blanks
    }
    EXPECT_EQ(readFile(destination()), exampleOutput());
    EXPECT_EQ(dlg.lastCondFilePath(), destination());
}

// Only a registration that ran clears the table: a failed read leaves what it read.
TEST_F(Registering, AFailedReadLeavesWhatItRead) {
    port.setText(C::CalFile, dir.write("in/quote.csv", "a,1\nb,\"2\n"));
    EXPECT_EQ(dlg.onRegCndFile().result, StageResult{CalcResult::Invalid});
    EXPECT_EQ(dlg.calcTable().column(1).row(1), 1.0);
}

TEST_F(Registering, ReadingTheCalculationFileResetsTheTableFirst) {
    ASSERT_EQ(dlg.readCalculationFile(), 0);
    // The table must hold something first, or the check at the end could not tell a reset from a
    // table that was empty all along.
    ASSERT_NE(dlg.calcTable(), CalcTable{});
    // No such file exists, so the reading fails at the opening with -1. The table is empty all the
    // same, which shows that the reset does not wait for a file that opens.
    port.setText(C::CalFile, dir.str("gone.csv"));
    EXPECT_EQ(dlg.readCalculationFile(), -1);
    EXPECT_EQ(dlg.calcTable(), CalcTable{});
}

// The Open buttons open what leaving the field accepted and what a
// registration reads: the field's text without its surrounding blanks.
TEST_F(Registering, OpenButtonsHandTheTrimmedPathToTheLauncher) {
    RecordingLauncher launcher;
    // The launcher is declared before the dialog that points to it, so it is destroyed after it.
    CVorlixDlg d(port, Language::Japanese, files, &launcher);
    d.onPreviwCndFile();  // nothing registered yet: nothing happens
    EXPECT_TRUE(launcher.launched.empty());
    EXPECT_TRUE(port.boxes.empty());

    d.onOpenCutFile();
    // The blank inside the name must survive; only blanks at the ends of the field are cut off.
    const std::string spaced = dir.write("in/with blank.csv", "x");
    port.setText(C::CalFile, spaced);
    d.onOpenCalFile();
    EXPECT_EQ(launcher.launched, (std::vector<std::string>{cutFile, spaced}));

    port.setText(C::CalFile, " \t" + calFile + "  ");
    d.onOpenCalFile();
    EXPECT_EQ(launcher.launched.back(), calFile);
    EXPECT_TRUE(port.boxes.empty());
    // The file is gone before the button is pressed. The box appears and the launcher is not
    // called: its list stays at three, the two paths above and calFile.
    fs::remove(cutFile);
    d.onOpenCutFile();
    EXPECT_EQ(port.boxIds(), std::vector<MessageId>{msg::CannotOpenFile});
    EXPECT_EQ(launcher.launched.size(), 3u);

    // The registration that follows reads the cutting file, so it has to be put back first.
    dir.write("in/cond1.csv", kExampleCut);
    port.setText(C::CalFile, calFile);
    ASSERT_EQ(d.onRegCndFile().stage(), Stage::Completed);
    d.onPreviwCndFile();
    EXPECT_EQ(launcher.launched.back(), destination());
}

TEST_F(Registering, NoProgramStartingShows2012AsForAVanishedFile) {
    RecordingLauncher launcher;
    // The launcher still records each path but reports that no program started, so the attempts
    // and the boxes can be checked separately.
    launcher.starts = false;
    CVorlixDlg d(port, Language::Japanese, files, &launcher);
    ASSERT_EQ(d.onRegCndFile().stage(), Stage::Completed);
    port.boxes.clear();

    d.onOpenCutFile();
    d.onOpenCalFile();
    d.onPreviwCndFile();
    EXPECT_EQ(launcher.launched, (std::vector<std::string>{cutFile, calFile, destination()}));
    ASSERT_EQ(port.boxIds(),
              (std::vector<MessageId>{msg::CannotOpenFile, msg::CannotOpenFile, msg::CannotOpenFile}));
    EXPECT_EQ(port.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(port.boxes[0].caption, "エラー");
    EXPECT_EQ(port.boxes[0].text, "ファイルを開けません。");

    // The dialog keeps no memory of the earlier failures: the same button now launches without
    // adding a fourth box.
    launcher.starts = true;
    d.onOpenCutFile();
    EXPECT_EQ(port.boxes.size(), 3u);  // a program that starts is the whole answer
}

// A program that started and failed at once is known only later, when the
// window's loop runs: 2012 comes then, once per failed launch, and never
// after the dialog is gone.
TEST_F(Registering, LateFailureShows2012WhenItIsKnown) {
    RecordingLauncher launcher;
    // The launcher holds its replies back until answer() is called, which stands in for the
    // window's loop.
    launcher.deferred = true;
    {
        CVorlixDlg d(port, Language::Japanese, files, &launcher);
        d.onOpenCutFile();
        d.onOpenCalFile();
        // Two launches are pending and neither outcome is known, so it is too early for a box.
        EXPECT_TRUE(port.boxes.empty());
        launcher.answer(false);
        EXPECT_EQ(port.boxIds(), std::vector<MessageId>{msg::CannotOpenFile});
        // A launch that turns out well adds nothing, so the count stays at the one failure.
        launcher.answer(true);
        EXPECT_EQ(port.boxes.size(), 1u);
        // Left unanswered on purpose: its reply comes after the closing brace has destroyed the
        // dialog.
        d.onOpenCalFile();
    }
    // The reply is a failure and would bring a second box if it still reached the dialog. The port
    // outlives the dialog, so the count can be read afterwards.
    launcher.answer(false);  // the dialog was closed meanwhile
    EXPECT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(launcher.launched, (std::vector<std::string>{cutFile, calFile, calFile}));
}

}  // namespace
}  // namespace vorlix::testing
