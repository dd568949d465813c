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

TEST(DialogStart, CaptionsEnablingAndFocusInBothLanguages) {
    struct Case {
        Language lang;
        const char* title;
        const char* cutLabel;
        const char* browse;
        const char* menu;
    };
    const Case cases[] = {
        {Language::Japanese, "加工条件登録ツール", "切削条件ファイル", "参照", "Vorlix のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
        {Language::English, "Vorlix", "\"\"", "\"\"", "Version information of Vorlix (&A)..."},
    };
    FakeFileSystem files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FakePort port;
        CVorlixDlg dlg(port, c.lang, files);
        dlg.onInitDialog();
        EXPECT_EQ(port.title, c.title);
        EXPECT_EQ(port.controlText(C::CutFileLabel), c.cutLabel);
        EXPECT_EQ(port.controlText(C::RefNTBL), c.browse);
        EXPECT_EQ(port.controlText(C::Close), "Close");
        EXPECT_EQ(port.versionMenuItems, std::vector<std::string>{c.menu});
        for (C off : {C::OpenCutFile, C::OpenCalFile, C::RegCndFile, C::PreviwCndFile})
            EXPECT_FALSE(port.enabled(off)) << static_cast<int>(off);
        for (C on : {C::CutFile, C::RefCutFile, C::CalFile, C::RefCalFile, C::NtblPath, C::RefNTBL, C::Close})
            EXPECT_TRUE(port.enabled(on)) << static_cast<int>(on);
        EXPECT_EQ(port.focus(), C::CutFile);
    }
    FakePort port;
    CVorlixDlg dlg(port, Language::Japanese, files);
    dlg.onInitDialog();
    EXPECT_EQ(port.controlText(C::CalFileLabel), "計算ファイル");
    EXPECT_EQ(port.controlText(C::NtblLabel), "加工技術ファイル");
    EXPECT_EQ(port.controlText(C::OpenCalFile), "編集");
    EXPECT_EQ(port.controlText(C::RegCndFile), "登録");
    EXPECT_EQ(port.controlText(C::PreviwCndFile), "確認");
}

TEST(DialogStart, BrowseAndEditButtonsAreDescribedByTheirField) {
    struct Case {
        Language lang;
        C button;
        const char* description;
    };
    const Case cases[] = {
        {Language::Japanese, C::RefCutFile, "切削条件ファイル: 参照"},
        {Language::Japanese, C::OpenCutFile, "切削条件ファイル: 編集"},
        {Language::Japanese, C::RefCalFile, "計算ファイル: 参照"},
        {Language::Japanese, C::OpenCalFile, "計算ファイル: 編集"},
        {Language::Japanese, C::RefNTBL, "加工技術ファイル: 参照"},
        {Language::English, C::RefCutFile, "\"\": \"\""},
        {Language::Japanese, C::RegCndFile, ""},
        {Language::Japanese, C::CutFile, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(buttonDescription(c.lang, c.button), c.description);
    }
}

TEST(DialogStart, VersionBoxOpensForCommandsSixteenToThirtyOne) {
    FakeFileSystem files;
    FakePort port;
    CVorlixDlg dlg(port, Language::English, files);
    for (unsigned id : {16u, 17u, 31u}) dlg.onSysCommand(id);
    for (unsigned id : {0u, 15u, 32u, 0xF060u, 0xF010u}) dlg.onSysCommand(id);
    EXPECT_EQ(port.versionBoxesShown, 3);
}

// Each way the register button can fail: one error box with its caption and
// text, the focus moved to its control before the box, the fields unchanged.
class DialogFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DialogFailure, ShowsOneErrorBoxAfterMovingTheFocus) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const GivenPaths paths = c.setup(dir);
    PosixFileSystem files;
    FakePort port;
    CVorlixDlg dlg(port, Language::Japanese, files);
    dlg.onInitDialog();
    port.setText(C::CutFile, paths.cutFile);
    port.setText(C::CalFile, paths.calFile);
    port.setText(C::NtblPath, paths.ntblPath);
    port.focusMoves.clear();

    const CommandOutcome outcome = dlg.onRegCndFile();
    EXPECT_EQ(outcome.result, c.result);
    ASSERT_EQ(port.boxIds(), std::vector<MessageId>{c.message});
    EXPECT_EQ(port.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(port.boxes[0].caption, "エラー");
    EXPECT_EQ(port.boxes[0].text, lookupText(Language::Japanese, c.message));
    EXPECT_EQ(port.focusMoves, std::vector<C>{c.focus});
    EXPECT_EQ(port.focusAtBox[0], c.focus);
    // Beneath the catalogue's text: the file, its line and the reason, as the command line names them.
    const std::string subject = subjectPath(c.subject, paths);
    const std::string where = c.line != 0 ? subject + ":" + std::to_string(c.line) : subject;
    const std::string& informative = port.boxes[0].informativeText;
    if (c.systemError != 0 && outcome.refusal == TargetRefusal::None) {
        EXPECT_EQ(informative, where + ": " + std::strerror(c.systemError));
    } else {
        EXPECT_EQ(informative.substr(0, where.size()), where);
    }
    EXPECT_EQ(port.controlText(C::CutFile), paths.cutFile);
    EXPECT_EQ(port.controlText(C::CalFile), paths.calFile);
    EXPECT_EQ(port.controlText(C::NtblPath), paths.ntblPath);
    EXPECT_FALSE(port.enabled(C::PreviwCndFile));
    EXPECT_EQ(dlg.lastCondFilePath(), "");
    // A registration that ran clears the table, whatever its result.
    if (c.stage == Stage::Registration) {
        EXPECT_EQ(dlg.calcTable(), CalcTable{});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DialogFailure, ::testing::ValuesIn(failureCases()),
                         [](const auto& row) { return std::string(row.param.name); });

using Registering = DialogFixture;

TEST_F(Registering, EndsWithTheCompletionBoxAndTheFocusedPreview) {
    const CommandOutcome outcome = dlg.onRegCndFile();
    EXPECT_EQ(outcome.stage(), Stage::Completed);
    EXPECT_EQ(readFile(destination()), exampleOutput());
    EXPECT_EQ(dlg.lastCondFilePath(), destination());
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
        lines.push_back(cutFile + ":" + std::to_string(note.line) + ": " +
                        noteText(Language::Japanese, note));
    }
    ASSERT_EQ(lines.size(), 7u);
    std::string details;
    for (const std::string& line : lines) details += (details.empty() ? "" : "\n") + line;
    EXPECT_EQ(box.detailedText, details);
    std::string informative = "作成しました: " + destination() +
                              "\n書き込み: 3 セクション、10 レコード\n読み取りの注記が 7 件あります:";
    for (std::size_t i = 0; i < 5; ++i) informative += "\n" + lines[i];
    EXPECT_EQ(box.informativeText, informative + "\n…");
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));
}

// Without notes the box tells only where the file went and what it holds;
// the second run replaces it (no history here: no version is named).
TEST_F(Registering, WithoutNotesTheCompletionBoxTellsOnlyWhatWasDone) {
    dlg.onRegCndFile();
    port.answers = {BoxAnswer::Yes};
    dlg.onRegCndFile();
    ASSERT_EQ(port.boxIds(),
              (std::vector<MessageId>{msg::Registered, msg::OverwriteQuestion, msg::Registered}));
    const std::string counts = "\n書き込み: 3 セクション、10 レコード";
    EXPECT_EQ(port.boxes[0].informativeText, "作成しました: " + destination() + counts);
    EXPECT_EQ(port.boxes[2].informativeText, "置き換えました: " + destination() + counts);
    for (std::size_t i : {0u, 2u}) {
        EXPECT_FALSE(port.boxes[i].warningIcon);
        EXPECT_EQ(port.boxes[i].detailedText, "");
    }
}

// A file that is no comma-separated text: the box says so, with the file.
TEST_F(Registering, AFailuresBoxNamesTheCauseOfAnUnreadableFile) {
    dir.write("in/cond1.csv", "TOOL_TYPE\tball\nWORK_MAT\tA\n1.0\t800\t300\n");
    dlg.onRegCndFile();
    ASSERT_EQ(port.boxIds(), std::vector<MessageId>{msg::CuttingRowsInvalid});
    EXPECT_EQ(port.boxes[0].informativeText,
              cutFile + ": 項目がタブで区切られています。カンマ区切り (CSV) で保存してください");
}

TEST_F(Registering, DeclinedReplacementShowsNothingAfterTheQuestion) {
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
    EXPECT_EQ(dlg.calcTable(), CalcTable{});
}

// Stopped while it ran, in three steps as a window with a worker runs it: no
// box, the focus and the preview button as they were, the old file kept.
TEST_F(Registering, AStoppedRegistrationShowsNothingAndChangesNothing) {
    ASSERT_EQ(dlg.onRegCndFile().stage(), Stage::Completed);
    const std::string first = readFile(destination());
    const std::string firstPath = dlg.lastCondFilePath();
    port.boxes.clear();
    port.setFocus(C::RegCndFile);
    port.focusMoves.clear();

    std::stop_source stop;
    const CommandPaths paths = dlg.beginRegistration();
    const CommandOutcome outcome =
        dlg.runRegistration(paths,
                            [&](const std::string&) {
                                stop.request_stop();  // Cancel pressed while the question was on its way
                                return true;
                            },
                            {stop.get_token(), {}});
    dlg.endRegistration(outcome);
    EXPECT_EQ(outcome.result, StageResult{RegistrationResult::Cancelled});
    EXPECT_EQ(outcome.message(), 0);
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_TRUE(port.focusMoves.empty());
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));
    EXPECT_EQ(dlg.lastCondFilePath(), firstPath);
    EXPECT_EQ(readFile(destination()), first);
    EXPECT_EQ(listFolder(dir.str("ntbl/COND/STANDARD/ball")), std::vector<std::string>{"cond1.csv"});
    EXPECT_EQ(dlg.calcTable(), CalcTable{});
}

TEST_F(Registering, SecondRunAsksAndYesReplaces) {
    ASSERT_EQ(dlg.onRegCndFile().stage(), Stage::Completed);
    dir.write("in/cond1.csv", "TOOL_TYPE,BALL\nWORK_MAT,Z\n1,1,1\n");
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(dlg.onRegCndFile().stage(), Stage::Completed);
    EXPECT_EQ(port.boxIds(),
              (std::vector<MessageId>{msg::Registered, msg::OverwriteQuestion, msg::Registered}));
    EXPECT_NE(readFile(destination()).find("work-mat=Z\r\n"), std::string::npos);
}

// The real file system, but every input breaks down on its second line as
// exhausted memory would, on whichever thread reads it.
class BreakingFileSystem final : public FileSystem {
public:
    PathKind probe(const std::string& path, int* error) const override { return real_.probe(path, error); }
    bool isReadableFile(const std::string& path) const override { return real_.isReadableFile(path); }
    std::optional<FileIdentity> identity(const std::string& path) const override {
        return real_.identity(path);
    }
    OpenedInput openForReading(const std::string& path) override {
        OpenedInput opened = real_.openForReading(path);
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
            if (inner_->lineNumber() >= 1) throw std::bad_alloc();
            const bool got = inner_->nextLine(line);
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
    CVorlixDlg broken(port, Language::Japanese, breaking, nullptr);
    broken.onInitDialog();
    port.setText(C::CutFile, cutFile);
    port.setText(C::CalFile, calFile);
    port.setText(C::NtblPath, ntbl);
    port.boxes.clear();
    // The calculation file breaks first; on its own, the cutting-condition file.
    EXPECT_EQ(broken.onRegCndFile().result, StageResult{RegistrationResult::CondFileCannotOpen});
    EXPECT_EQ(broken.registerConditionFile(), -3);
    EXPECT_EQ(port.boxIds(), (std::vector<MessageId>{msg::CondFileCannotOpen, msg::CondFileCannotOpen}));
    EXPECT_EQ(port.focus(), C::RefNTBL);
    EXPECT_EQ(readFile(old), "old content");
    EXPECT_EQ(fs::directory_iterator(ntbl + "/COND/STANDARD/ball")->path().filename(), "cond1.csv");
    EXPECT_EQ(broken.calcTable(), CalcTable{});
}

TEST_F(Registering, PreviewKeepsItsStateAfterAFailure) {
    ASSERT_EQ(dlg.onRegCndFile().stage(), Stage::Completed);
    port.setText(C::CutFile, dir.write("in/bad.csv", "TOOL_TYPE,nope\nWORK_MAT,A\n1,2,3\n"));
    EXPECT_EQ(dlg.onRegCndFile().result, StageResult{RegistrationResult::ToolTypeInvalid});
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));
    EXPECT_EQ(dlg.lastCondFilePath(), destination());
}

TEST_F(Registering, EachStageAloneShowsItsOwnBoxAndReturnsItsCode) {
    port.setText(C::NtblPath, "");
    EXPECT_EQ(dlg.validateInputs(), -1);
    EXPECT_EQ(port.boxIds(), std::vector<MessageId>{msg::NtblNotSet});

    port.setText(C::CalFile, dir.write("in/bad.csv", "x\n"));
    EXPECT_EQ(dlg.readCalculationFile(), -2);
    EXPECT_EQ(port.boxIds().back(), msg::CalFileInvalidContent);
    EXPECT_EQ(port.focusAtBox.back(), C::OpenCalFile);

    port.setText(C::CalFile, calFile);
    port.setText(C::NtblPath, ntbl);
    ASSERT_EQ(dlg.readCalculationFile(), 0);
    EXPECT_EQ(dlg.calcTable().column(1).ncRowsComplete, 1);
    EXPECT_EQ(dlg.registerConditionFile(), 0);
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
    ASSERT_NE(dlg.calcTable(), CalcTable{});
    port.setText(C::CalFile, dir.str("gone.csv"));
    EXPECT_EQ(dlg.readCalculationFile(), -1);
    EXPECT_EQ(dlg.calcTable(), CalcTable{});
}

// The enable rules, over a file system in memory.
class Rules : public ::testing::Test {
protected:
    Rules() : dlg(port, Language::Japanese, files) {
        files.addFolder("/in");
        files.addFile("/in/cut.csv", "x");
        files.addFile("/in/cal.csv", "x");
        files.addFolder("/ntbl");
        files.addFolder("/other");
        dlg.onInitDialog();
    }
    void leave(C field, const std::string& text) {
        port.setText(field, text);
        if (field == C::CutFile) dlg.onKillFocusCutFile();
        if (field == C::CalFile) dlg.onKillFocusCalFile();
        if (field == C::NtblPath) dlg.onKillFocusNtblPath();
    }
    // Puts RegCndFile in a state no rule would leave it in, so a later look
    // tells whether the rules ran.
    void markRegister() { port.enableControl(C::RegCndFile, true); }
    bool registerMarked() const { return port.enabled(C::RegCndFile); }

    FakeFileSystem files;
    FakePort port;
    CVorlixDlg dlg;
};

TEST_F(Rules, LeavingFieldsFollowsTheEnableRules) {
    struct Step {
        const char* name;
        C field;
        std::string text;
        bool openCut, openCal, reg;
    };
    const Step steps[] = {
        {"cut file accepted", C::CutFile, "/in/cut.csv", true, false, false},
        {"cal file accepted", C::CalFile, "/in/cal.csv", true, true, false},
        {"folder completes the inputs", C::NtblPath, "/ntbl", true, true, true},
        {"cut path now a folder", C::CutFile, "/in", false, true, false},
        {"cut path missing", C::CutFile, "/in/none.csv", false, true, false},
        {"cut file again with blanks", C::CutFile, "  /in/cut.csv", true, true, true},
        {"folder missing", C::NtblPath, "/nowhere", true, true, false},
        {"folder back", C::NtblPath, "/ntbl", true, true, true},
        {"folder is a file", C::NtblPath, "/in/cal.csv", true, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        leave(s.field, s.text);
        EXPECT_EQ(port.enabled(C::OpenCutFile), s.openCut);
        EXPECT_EQ(port.enabled(C::OpenCalFile), s.openCal);
        EXPECT_EQ(port.enabled(C::RegCndFile), s.reg);
    }
    EXPECT_EQ(dlg.cutFilePath(), "/in/cut.csv");  // remembered trimmed
}

TEST_F(Rules, UnchangedTextIsNotLookedAtAgain) {
    leave(C::CutFile, "/in/cut.csv");
    ASSERT_TRUE(port.enabled(C::OpenCutFile));
    files.remove("/in/cut.csv");
    markRegister();
    // Same path in other letter case: still counts as unchanged, so neither
    // the probe nor the rules run.
    leave(C::CutFile, "/IN/CUT.CSV");
    EXPECT_TRUE(port.enabled(C::OpenCutFile));
    EXPECT_TRUE(registerMarked());
    EXPECT_EQ(dlg.cutFilePath(), "/in/cut.csv");
    leave(C::NtblPath, "");
    EXPECT_TRUE(registerMarked());  // the folder field, empty as remembered
}

TEST_F(Rules, PreviewIsDisabledOnlyByANonEmptyFolderThatFails) {
    port.enableControl(C::PreviwCndFile, true);
    leave(C::CutFile, "/in/cut.csv");
    leave(C::CalFile, "/in/cal.csv");
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));  // empty folder field: preview unchanged
    leave(C::NtblPath, "   ");
    EXPECT_FALSE(port.enabled(C::RegCndFile));
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));
    leave(C::NtblPath, "/nowhere");
    EXPECT_FALSE(port.enabled(C::PreviwCndFile));
}

TEST_F(Rules, DropTakesOneExistingPathOfTheFieldsKind) {
    files.addFile("/in/cut.csv ", "x");
    files.addFile("/in/two\nlines.csv", "x");
    struct Case {
        const char* name;
        C field;
        std::vector<std::string> items;
        bool taken;
    };
    const Case cases[] = {
        {"file on CutFile", C::CutFile, {"/in/cut.csv"}, true},
        {"file on CalFile", C::CalFile, {"/in/cal.csv"}, true},
        {"folder on the folder field", C::NtblPath, {"/ntbl"}, true},
        {"file on the folder field", C::NtblPath, {"/in/cut.csv"}, false},
        {"folder on a file field", C::CutFile, {"/in"}, false},
        {"file that is gone", C::CalFile, {"/in/none.csv"}, false},
        {"no local file", C::CutFile, {""}, false},
        {"several files", C::CutFile, {"/in/cut.csv", "/in/cal.csv"}, false},
        {"several folders", C::NtblPath, {"/ntbl", "/other"}, false},
        {"nothing", C::CutFile, {}, false},
        {"a blank that leaving would trim", C::CutFile, {"/in/cut.csv "}, false},
        {"a line break", C::CutFile, {"/in/two\nlines.csv"}, false},
        {"not a path field", C::RefCutFile, {"/in/cut.csv"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePort p;
        CVorlixDlg d(p, Language::Japanese, files);
        d.onInitDialog();
        p.setText(c.field, "typed");
        p.enableControl(C::RegCndFile, true);  // only the leave rule would clear it
        EXPECT_EQ(d.acceptsDrop(c.field, c.items), c.taken);
        EXPECT_EQ(p.controlText(c.field), "typed");
        EXPECT_EQ(d.onDrop(c.field, c.items), c.taken);
        EXPECT_EQ(p.controlText(c.field), c.taken ? c.items.front() : "typed");
        EXPECT_EQ(p.enabled(C::RegCndFile), !c.taken);
        EXPECT_EQ(d.cutFilePath() + d.calFilePath() + d.ntblPath(), c.taken ? c.items.front() : "");
        EXPECT_EQ(p.enabled(C::OpenCutFile), c.taken && c.field == C::CutFile);
        EXPECT_EQ(p.enabled(C::OpenCalFile), c.taken && c.field == C::CalFile);
        EXPECT_TRUE(p.boxes.empty());
        EXPECT_TRUE(p.notices.empty());
    }
}

TEST_F(Rules, DroppingTheThreeInputsEnablesRegister) {
    const std::vector<std::string> cut{"/in/cut.csv"}, cal{"/in/cal.csv"}, ntbl{"/ntbl"};
    ASSERT_TRUE(dlg.onDrop(C::CutFile, cut));
    ASSERT_TRUE(dlg.onDrop(C::NtblPath, ntbl));
    EXPECT_FALSE(port.enabled(C::RegCndFile));
    ASSERT_TRUE(dlg.onDrop(C::CalFile, cal));
    EXPECT_TRUE(port.enabled(C::RegCndFile));
    // The same file again is an unchanged field: the rules, which would enable
    // the button again, do not run.
    port.enableControl(C::RegCndFile, false);
    EXPECT_TRUE(dlg.onDrop(C::CalFile, cal));
    EXPECT_FALSE(port.enabled(C::RegCndFile));
}

TEST_F(Rules, FileChooserGetsFiltersAndStartFolder) {
    port.setText(C::CutFile, "/in/cut.csv");
    port.choices = {std::nullopt};
    dlg.onRefCutFile();
    ASSERT_EQ(port.fileRequests.size(), 1u);
    const FileChooserRequest& r = port.fileRequests[0];
    EXPECT_EQ(r.startFolder, "/in");
    EXPECT_EQ(r.filters,
              (std::vector<FileFilter>{{"CSV Files (*.csv)", {"*.csv"}}, {"全てのファイル (*.*)", {"*"}}}));
    EXPECT_FALSE(port.enabled(C::OpenCutFile));  // a cancel changes nothing

    FakePort en;
    CVorlixDlg english(en, Language::English, files);
    en.choices = {std::nullopt};
    english.onRefCalFile();
    EXPECT_EQ(en.fileRequests.at(0).filters, std::vector<FileFilter>{});
    EXPECT_EQ(en.fileRequests.at(0).startFolder, "");
}

TEST_F(Rules, ChooserStartsInTheFieldsFolderOrItsParent) {
    EXPECT_EQ(chooserStartFolder(files, " /ntbl "), "/ntbl");
    EXPECT_EQ(chooserStartFolder(files, "/in/none.csv"), "/in");
    EXPECT_EQ(chooserStartFolder(files, "/gone/none.csv"), "");
    EXPECT_EQ(chooserStartFolder(files, "relative.csv"), "");
    EXPECT_EQ(chooserStartFolder(files, ""), "");
}

TEST_F(Rules, CancelledFileChooserStillRunsTheRules) {
    markRegister();
    port.choices = {std::nullopt};
    dlg.onRefCutFile();
    EXPECT_FALSE(registerMarked());
}

TEST_F(Rules, ChosenFileIsAcceptedEvenWhenMissing) {
    port.setText(C::NtblPath, "/ntbl");
    port.choices = {"/in/new.csv", "/in/cal.csv"};
    dlg.onRefCutFile();
    EXPECT_EQ(port.controlText(C::CutFile), "/in/new.csv");
    EXPECT_EQ(dlg.cutFilePath(), "/in/new.csv");
    EXPECT_TRUE(port.enabled(C::OpenCutFile));
    EXPECT_FALSE(port.enabled(C::RegCndFile));
    dlg.onRefCalFile();
    EXPECT_TRUE(port.enabled(C::RegCndFile));  // the rules ran after the second choice
}

TEST_F(Rules, ChoosingTheRememberedFileAgainOnlySetsTheText) {
    port.choices = {"/in/cut.csv"};
    dlg.onRefCutFile();
    ASSERT_EQ(dlg.cutFilePath(), "/in/cut.csv");
    port.enableControl(C::OpenCutFile, false);  // a change would enable it again
    markRegister();                             // the rules would clear this
    port.choices = {"/IN/Cut.csv"};
    dlg.onRefCutFile();
    EXPECT_EQ(port.controlText(C::CutFile), "/IN/Cut.csv");
    EXPECT_EQ(dlg.cutFilePath(), "/in/cut.csv");
    EXPECT_FALSE(port.enabled(C::OpenCutFile));
    EXPECT_TRUE(registerMarked());
}

TEST_F(Rules, FolderChooserRefusesAMissingFolderWithANotice) {
    port.setText(C::NtblPath, "/ntbl");
    markRegister();
    port.choices = {"/typed-but-missing", "/ntbl"};
    dlg.onRefNTBL();
    ASSERT_EQ(port.folderRequests.size(), 1u);
    EXPECT_EQ(port.folderRequests[0].title, "加工技術ファイルのフォルダを指定してください");
    EXPECT_EQ(port.folderRequests[0].preselected, "/ntbl");
    EXPECT_EQ(port.notices, std::vector<std::string>{"不正なフォルダが指示されました。"});
    // The same folder again: nothing stored, but the rules ran.
    EXPECT_EQ(dlg.ntblPath(), "");
    EXPECT_FALSE(registerMarked());

    port.choices = {"/other"};
    dlg.onRefNTBL();
    EXPECT_EQ(port.controlText(C::NtblPath), "/other");
    EXPECT_EQ(dlg.ntblPath(), "/other");
}

TEST_F(Rules, FolderChooserComparesLetterCase) {
    files.addFolder("/NTBL");
    port.setText(C::NtblPath, "/ntbl");
    port.choices = {"/NTBL"};
    dlg.onRefNTBL();
    EXPECT_EQ(port.controlText(C::NtblPath), "/NTBL");
    EXPECT_EQ(dlg.ntblPath(), "/NTBL");

    markRegister();
    port.choices = {std::nullopt};  // cancelled: the rules still run
    dlg.onRefNTBL();
    EXPECT_EQ(dlg.ntblPath(), "/NTBL");
    EXPECT_FALSE(registerMarked());
}

// The Open buttons open what leaving the field accepted and what a
// registration reads: the field's text without its surrounding blanks.
TEST_F(Registering, OpenButtonsHandTheTrimmedPathToTheLauncher) {
    RecordingLauncher launcher;
    CVorlixDlg d(port, Language::Japanese, files, &launcher);
    d.onPreviwCndFile();  // nothing registered yet: nothing happens
    EXPECT_TRUE(launcher.launched.empty());
    EXPECT_TRUE(port.boxes.empty());

    d.onOpenCutFile();
    const std::string spaced = dir.write("in/with blank.csv", "x");
    port.setText(C::CalFile, spaced);
    d.onOpenCalFile();
    EXPECT_EQ(launcher.launched, (std::vector<std::string>{cutFile, spaced}));

    port.setText(C::CalFile, " \t" + calFile + "  ");
    d.onOpenCalFile();
    EXPECT_EQ(launcher.launched.back(), calFile);
    EXPECT_TRUE(port.boxes.empty());
    fs::remove(cutFile);
    d.onOpenCutFile();
    EXPECT_EQ(port.boxIds(), std::vector<MessageId>{msg::CannotOpenFile});
    EXPECT_EQ(launcher.launched.size(), 3u);

    dir.write("in/cond1.csv", kExampleCut);
    port.setText(C::CalFile, calFile);
    ASSERT_EQ(d.onRegCndFile().stage(), Stage::Completed);
    d.onPreviwCndFile();
    EXPECT_EQ(launcher.launched.back(), destination());
}

TEST_F(Registering, NoProgramStartingShows2012AsForAVanishedFile) {
    RecordingLauncher launcher;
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

    launcher.starts = true;
    d.onOpenCutFile();
    EXPECT_EQ(port.boxes.size(), 3u);  // a program that starts is the whole answer
}

// The window menu's undo item over the real file system, the history in the scratch folder.
class Undoing : public DialogFixture {
protected:
    Undoing() : undoing(port, Language::Japanese, files, nullptr, &history) {
        int error = 0;
        history.store = HistoryStore::open(dir.str("history"), {}, error);
        EXPECT_NE(history.store, nullptr) << error;
    }
    // The local time the newest version of `path` was kept, as strftime writes it.
    std::string keptAt(const std::string& path) const {
        const HistoryListing listing = history.store->list(path);
        if (listing.versions.empty()) return "no version";
        const auto seconds = static_cast<std::time_t>(listing.versions.front().record.timeNs / 1000000000);
        std::tm local{};
        char text[16] = {};
        ::localtime_r(&seconds, &local);
        std::strftime(text, sizeof text, "%H:%M:%S", &local);
        return text;
    }
    std::vector<MessageId> boxesAfter(std::size_t from) const {
        const std::vector<MessageId> all = port.boxIds();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

    UserHistory history;
    CVorlixDlg undoing;
};

TEST_F(Undoing, AppearsAfterAReplacingRegistrationPutsTheFileBackThenIsGreyed) {
    ASSERT_EQ(undoing.onRegCndFile().stage(), Stage::Completed);
    EXPECT_FALSE(port.undoMenuItem.has_value());  // a new file: nothing to undo, no item
    const std::string first = readFile(destination());
    ASSERT_EQ(0, ::chmod(destination().c_str(), 0604));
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
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_FALSE(port.undoMenuItem->enabled);
    EXPECT_FALSE(undoing.canUndo());
    undoing.onSysCommand(kUndoCommand);  // greyed: nothing happens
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
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old\r\n");
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(undoing.onRegCndFile().stage(), Stage::Completed);
    const std::string registered = readFile(destination());
    const std::string version = keptAt(destination());
    EXPECT_FALSE(port.redoMenuItem.has_value());

    const std::size_t before = port.boxes.size();
    port.answers = {BoxAnswer::Yes};
    undoing.onSysCommand(kUndoCommand);
    ASSERT_EQ(boxesAfter(before), (std::vector<MessageId>{msg::OverwriteQuestion, msg::Restored}));
    const std::string told = port.boxes[before].informativeText;
    EXPECT_EQ(told.substr(0, told.find('\n')), "登録先: " + destination());
    EXPECT_NE(told.find(version + " (5 バイト)"), std::string::npos) << told;
    EXPECT_EQ(readFile(destination()), "old\r\n");
    ASSERT_TRUE(port.redoMenuItem.has_value());
    EXPECT_TRUE(port.redoMenuItem->enabled);
    EXPECT_EQ(port.redoMenuItem->text, "元に戻した登録をやり直す(&R) (" + keptAt(destination()) + " の版)");
    EXPECT_FALSE(port.undoMenuItem->enabled);

    port.answers = {BoxAnswer::Yes};
    undoing.onSysCommand(kRedoCommand);
    EXPECT_EQ(readFile(destination()), registered);
    EXPECT_FALSE(port.redoMenuItem->enabled);
    EXPECT_TRUE(port.undoMenuItem->enabled);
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
            return folder_->realPath() + "/" + name != path_ && folder_->readable(name);
        }
        int replacementRefusal(const std::string& name) override { return folder_->replacementRefusal(name); }
        OpenedOutput openReplacement(const std::string& name, ReplacedFileKeeper* keeper) override {
            return folder_->openReplacement(name, keeper);
        }
        const std::string& realPath() const noexcept override { return folder_->realPath(); }

    private:
        std::unique_ptr<HeldFolder> folder_;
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
    UserHistory unusable;
    unusable.error = EACCES;
    struct Case {
        const char* name;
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
        port.boxes.clear();
        CVorlixDlg d(port, Language::Japanese, c.files, nullptr, &c.history);
        port.answers = {BoxAnswer::No};
        EXPECT_EQ(d.onRegCndFile().result, StageResult{RegistrationResult::Declined});
        ASSERT_EQ(port.boxIds(), std::vector<MessageId>{msg::OverwriteQuestion});
        const std::string& told = port.boxes[0].informativeText;
        const std::size_t line = told.find('\n');
        EXPECT_EQ(told.substr(0, line), "登録先: " + destination());
        EXPECT_EQ(line == std::string::npos ? "" : told.substr(line + 1), c.told);
        EXPECT_EQ(readFile(destination()), "old");
    }
}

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
    ASSERT_EQ(0, std::rename(dir.str("ntbl/COND/STANDARD/ball/other.tmp").c_str(), destination().c_str()));
    const std::size_t before = port.boxes.size();
    port.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
    undoing.onUndoLastRegistration();
    EXPECT_EQ(boxesAfter(before),
              (std::vector<MessageId>{msg::OverwriteQuestion, msg::ChangedSinceQuestion, msg::Restored}));
    EXPECT_EQ(readFile(destination()), "old");
}

TEST_F(Undoing, AVersionNotKeptIsSaidOnceAndLeavesNothingToUndo) {
    UserHistory unusable;
    unusable.error = EACCES;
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

// A program that started and failed at once is known only later, when the
// window's loop runs: 2012 comes then, once per failed launch, and never
// after the dialog is gone.
TEST_F(Registering, LateFailureShows2012WhenItIsKnown) {
    RecordingLauncher launcher;
    launcher.deferred = true;
    {
        CVorlixDlg d(port, Language::Japanese, files, &launcher);
        d.onOpenCutFile();
        d.onOpenCalFile();
        EXPECT_TRUE(port.boxes.empty());
        launcher.answer(false);
        EXPECT_EQ(port.boxIds(), std::vector<MessageId>{msg::CannotOpenFile});
        launcher.answer(true);
        EXPECT_EQ(port.boxes.size(), 1u);
        d.onOpenCalFile();
    }
    launcher.answer(false);  // the dialog was closed meanwhile
    EXPECT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(launcher.launched, (std::vector<std::string>{cutFile, calFile, calFile}));
}

}  // namespace
}  // namespace vorlix::testing
