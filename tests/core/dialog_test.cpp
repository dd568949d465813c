// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>

#include "dialog_fixture.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

using C = ControlId;

// Runs the same start-up checks once for each language, with a fresh port and dialog each time so
// that no caption or enabled state carries over. Captions that are checked in Japanese alone come
// after the loop.
TEST(DialogStart, CaptionsEnablingAndFocusInBothLanguages) {
    struct Case {
        Language lang;
        const char* title;
        const char* cutLabel;
        const char* browse;
        const char* menu;
    };
    // The English row expects two literal quotation marks as the caption of the cut file label and
    // of the folder browse button. That is a visible two-character text, not an empty string.
    const Case cases[] = {
        {Language::Japanese, "加工条件登録ツール", "切削条件ファイル", "参照", "Vorlix のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
        {Language::English, "Vorlix", "\"\"", "\"\"", "Version information of Vorlix (&A)..."},
    };
    for (const Case& c : cases) {
        FakePort port;
        CVorlixDlg dlg(port, c.lang);
        dlg.onInitDialog();
        EXPECT_EQ(port.title, c.title);
        EXPECT_EQ(port.controlText(C::CutFileLabel), c.cutLabel);
        EXPECT_EQ(port.controlText(C::RefNTBL), c.browse);
        EXPECT_EQ(port.controlText(C::Close), "Close");
        EXPECT_EQ(port.versionMenuItems, std::vector<std::string>{c.menu});
        // No input has been accepted at start, so the buttons that open, register or preview a
        // file begin disabled, while the path fields, browse buttons and Close are usable at once.
        for (C off : {C::OpenCutFile, C::OpenCalFile, C::RegCndFile, C::PreviwCndFile})
            EXPECT_FALSE(port.enabled(off));
        for (C on : {C::CutFile, C::RefCutFile, C::CalFile, C::RefCalFile, C::NtblPath, C::RefNTBL, C::Close})
            EXPECT_TRUE(port.enabled(on));
        EXPECT_EQ(port.focus(), C::CutFile);
    }
    FakePort port;
    CVorlixDlg dlg(port, Language::Japanese);
    dlg.onInitDialog();
    EXPECT_EQ(port.controlText(C::CalFileLabel), "計算ファイル");
    EXPECT_EQ(port.controlText(C::NtblLabel), "加工技術ファイル");
    EXPECT_EQ(port.controlText(C::OpenCalFile), "編集");
    EXPECT_EQ(port.controlText(C::RegCndFile), "登録");
    EXPECT_EQ(port.controlText(C::PreviwCndFile), "確認");
}

TEST(DialogStart, VersionBoxOpensForCommandsSixteenToThirtyOne) {
    FakePort port;
    CVorlixDlg dlg(port, Language::English);
    for (unsigned id : {16u, 17u, 31u}) dlg.onSysCommand(id);
    // The values sit just outside both ends of the range: 15 and 32 must not open the box, while
    // 16 and 31 must. 0xF010 guards against comparing the low byte alone, since 0xF010 & 0xFF is
    // 16 and would then count as a match.
    for (unsigned id : {0u, 15u, 32u, 0xF060u, 0xF010u}) dlg.onSysCommand(id);
    EXPECT_EQ(port.versionBoxesShown, 3);
}

using Validation = DialogFixture;

// Each row is one set of field texts with the single message and focus target it must give. The
// checks go cut file, calculation file, then folder, and each goes from empty to missing to wrong
// kind. The folder has one more step, the COND entry inside it.
TEST_F(Validation, ChecksRunInOrderAndStopAtTheFirstFailure) {
    dir.mkdir("folder");
    dir.write("plain", "x");
    // One folder has no COND at all and the other has COND as an empty file. Together they show
    // that the check asks for the entry to exist, not for it to be a directory.
    dir.mkdir("nocond");
    dir.mkdir("filecond");
    dir.write("filecond/COND", "");
    struct Case {
        const char* name;
        std::string cut, cal, ntblText;
        MessageId message;  // 0: passes
        // Compared only in rows that expect a message. A passing row must not move the focus at
        // all, so its Close value is just a filler.
        C focus;
    };
    const std::string folder = dir.str("folder");
    const std::string plain = dir.str("plain");
    const std::string missing = dir.str("missing");
    // Early rows leave later fields bad on purpose. In "cut missing" the other two fields are
    // empty as well, yet one box is expected, which proves that validation returned before looking
    // at them. The wildcard row matches a real file in the folder if expanded, so CutFileMissing
    // shows that the path is taken literally.
    const Case cases[] = {
        {"all empty", "", "", "", msg::CutFileNotSet, C::RefCutFile},
        {"blanks only", " \t ", calFile, ntbl, msg::CutFileNotSet, C::RefCutFile},
        {"cut missing", missing, "", "", msg::CutFileMissing, C::RefCutFile},
        {"cut is a folder", folder, calFile, ntbl, msg::CutFileInvalid, C::RefCutFile},
        {"cal empty", cutFile, "  ", ntbl, msg::CalFileNotSet, C::RefCalFile},
        {"cal missing", cutFile, missing, ntbl, msg::CalFileMissing, C::RefCalFile},
        {"cal is a folder", cutFile, folder, ntbl, msg::CalFileInvalid, C::RefCalFile},
        {"ntbl empty", cutFile, calFile, "", msg::NtblNotSet, C::RefNTBL},
        {"ntbl missing", cutFile, calFile, missing, msg::NtblMissing, C::RefNTBL},
        {"ntbl is a file", cutFile, calFile, plain, msg::NtblNotFolder, C::RefNTBL},
        {"ntbl without COND", cutFile, calFile, dir.str("nocond"), msg::NtblNoCond, C::RefNTBL},
        {"COND may be a file", cutFile, calFile, dir.str("filecond"), 0, C::Close},
        {"blanks around paths", " " + cutFile + " ", "\t" + calFile, ntbl + "\n", 0, C::Close},
        {"any extension", plain, plain, ntbl, 0, C::Close},
        {"wildcards are literal", dir.str("in/*.csv"), calFile, ntbl, msg::CutFileMissing, C::RefCutFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePort p;
        CVorlixDlg d(p, Language::Japanese);
        p.setText(C::CutFile, c.cut);
        p.setText(C::CalFile, c.cal);
        p.setText(C::NtblPath, c.ntblText);
        EXPECT_EQ(d.validateInputs(), c.message == 0 ? 0 : -1);
        if (c.message == 0) {
            EXPECT_TRUE(p.boxes.empty());
            EXPECT_TRUE(p.focusMoves.empty());
        } else {
            // An assertion rather than an expectation, because the lines below index the first box
            // and need it to exist.
            ASSERT_EQ(p.boxIds(), std::vector<MessageId>{c.message});
            EXPECT_EQ(p.boxes[0].kind, BoxKind::Error);
            EXPECT_EQ(p.boxes[0].text, lookupText(Language::Japanese, c.message));
            EXPECT_EQ(p.focusAtBox[0], c.focus);  // moved before the box is shown
        }
        // Surrounding blanks are ignored for the checks but must not be written back, so " \t " is
        // still in the field afterwards.
        EXPECT_EQ(p.controlText(C::CutFile), c.cut);  // the fields keep their text
    }
}

using CalculationStage = DialogFixture;

// Calls the reading stage directly, without validation before it. It returns -1 when the file
// cannot be opened and -2 when its content is unusable, and the focus differs to match: the browse
// button to pick another file, or the open button to edit this one.
TEST_F(CalculationStage, FailuresReportTheirMessageAndFocus) {
    port.setText(C::CalFile, dir.str("gone.csv"));
    EXPECT_EQ(dlg.readCalculationFile(), -1);
    EXPECT_EQ(port.boxIds(), std::vector<MessageId>{msg::CalFileCannotOpen});
    EXPECT_EQ(port.focusAtBox.back(), C::RefCalFile);
    // A failed read leaves the table equal to a default-constructed one.
    EXPECT_EQ(dlg.calcTable(), CalcTable{});

    port.setText(C::CalFile, dir.write("bad.csv", "# only comments\n"));
    EXPECT_EQ(dlg.readCalculationFile(), -2);
    EXPECT_EQ(port.boxIds().back(), msg::CalFileInvalidContent);
    EXPECT_EQ(port.focusAtBox.back(), C::OpenCalFile);
    EXPECT_EQ(port.boxes.back().line, 0u);

    const std::string quoted = dir.write("quote.csv", "a,1\nb,\"2\n");
    port.setText(C::CalFile, " " + quoted);
    EXPECT_EQ(dlg.readCalculationFile(), -2);
    EXPECT_EQ(port.boxes.back().line, 2u);
    EXPECT_EQ(port.boxes.back().file, quoted);
}

using Command = DialogFixture;

// Breaks one stage at a time and checks that the run ends there, with one box and nothing written
// under COND.
TEST_F(Command, StopsAtTheFirstFailingStageWithOneBox) {
    port.setText(C::CutFile, "");
    EXPECT_EQ(dlg.runRegistrationCommand().stage, CommandOutcome::Stage::Validation);
    EXPECT_EQ(port.boxIds(), std::vector<MessageId>{msg::CutFileNotSet});
    EXPECT_FALSE(fs::exists(ntbl + "/COND/STANDARD"));

    // Boxes pile up in the port across runs, so they are cleared to let the next comparison see
    // the second run alone.
    port.boxes.clear();
    port.setText(C::CutFile, cutFile);
    port.setText(C::CalFile, dir.write("bad.csv", "x\n"));
    EXPECT_EQ(dlg.runRegistrationCommand().stage, CommandOutcome::Stage::Calculation);
    EXPECT_EQ(port.boxIds(), std::vector<MessageId>{msg::CalFileInvalidContent});
    EXPECT_FALSE(fs::exists(ntbl + "/COND/STANDARD"));  // the cutting file was never read
    EXPECT_FALSE(port.enabled(C::PreviwCndFile));
}

TEST_F(Command, PreviewKeepsItsStateAfterAFailure) {
    // The fixture has already filled in all three fields, so a run without further setup completes
    // and enables the preview.
    ASSERT_EQ(dlg.runRegistrationCommand().stage, CommandOutcome::Stage::Completed);
    port.setText(C::CutFile, dir.write("in/bad.csv", "TOOL_TYPE,nope\nWORK_MAT,A\n1,2,3\n"));
    EXPECT_EQ(dlg.runRegistrationCommand().result, -2);
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));
    // The failed second run must not replace the remembered output path, since the preview button
    // still opens the file from the first run.
    EXPECT_EQ(dlg.lastCondFilePath(), destination());
}

// Enable rules: what leaving each field does to the buttons.
using Fields = DialogFixture;

TEST_F(Fields, LeavingFieldsFollowsTheEnableRules) {
    // With the folder field empty, registration stays disabled through the first two steps, so the
    // third step can show that the folder completes the set.
    port.setText(C::NtblPath, "");
    struct Step {
        const char* name;
        C field;
        std::string text;
        bool openCut, openCal, reg;
    };
    const std::string folder = dir.str("in");
    // The steps share one dialog and build on each other, so their order matters. Registration
    // needs all three inputs: when the cut path becomes a folder, both its open button and
    // registration go off, while the calculation button stays on. A bad folder turns off
    // registration only.
    const Step steps[] = {
        {"cut file accepted", C::CutFile, cutFile, true, false, false},
        {"cal file accepted", C::CalFile, calFile, true, true, false},
        {"folder completes the inputs", C::NtblPath, ntbl, true, true, true},
        {"cut path now a folder", C::CutFile, folder, false, true, false},
        {"cut path missing", C::CutFile, dir.str("none.csv"), false, true, false},
        {"cut file again with blanks", C::CutFile, "  " + cutFile, true, true, true},
        {"folder missing", C::NtblPath, dir.str("nowhere"), true, true, false},
        {"folder back", C::NtblPath, ntbl, true, true, true},
        {"folder is a file", C::NtblPath, calFile, true, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        port.setText(s.field, s.text);
        if (s.field == C::CutFile) dlg.onKillFocusCutFile();
        if (s.field == C::CalFile) dlg.onKillFocusCalFile();
        if (s.field == C::NtblPath) dlg.onKillFocusNtblPath();
        EXPECT_EQ(port.enabled(C::OpenCutFile), s.openCut);
        EXPECT_EQ(port.enabled(C::OpenCalFile), s.openCal);
        EXPECT_EQ(port.enabled(C::RegCndFile), s.reg);
    }
}

// Leaving a field first compares its text with the remembered path, ignoring letter case, and
// returns to the file system only if they differ.
TEST_F(Fields, UnchangedTextIsNotLookedAtAgain) {
    port.setText(C::CutFile, cutFile);
    dlg.onKillFocusCutFile();
    ASSERT_TRUE(port.enabled(C::OpenCutFile));
    // With the file gone, a second lookup would disable the open button, so the button staying
    // enabled shows that none took place.
    fs::remove(cutFile);
    // Same path in other letter case: still counts as unchanged.
    std::string upper = cutFile;
    // Replaces the last nine characters, the length of cond1.csv, so only the file name changes
    // case and the folder part stays the same.
    upper.replace(upper.size() - 9, 9, "COND1.CSV");
    port.setText(C::CutFile, upper);
    dlg.onKillFocusCutFile();
    EXPECT_TRUE(port.enabled(C::OpenCutFile));
    // The remembered path keeps its first spelling, not the one now in the field.
    EXPECT_EQ(dlg.cutFilePath(), cutFile);
}

TEST_F(Fields, PreviewIsDisabledOnlyByANonEmptyFolderThatFails) {
    port.setText(C::CutFile, cutFile);
    dlg.onKillFocusCutFile();
    port.setText(C::CalFile, calFile);
    dlg.onKillFocusCalFile();
    dlg.onKillFocusNtblPath();
    ASSERT_EQ(dlg.runRegistrationCommand().stage, CommandOutcome::Stage::Completed);
    ASSERT_TRUE(port.enabled(C::PreviwCndFile));

    // A field of blanks counts as empty. That disables registration but leaves the preview of the
    // finished output available.
    port.setText(C::NtblPath, "   ");
    dlg.onKillFocusNtblPath();
    EXPECT_FALSE(port.enabled(C::RegCndFile));
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));

    port.setText(C::NtblPath, dir.str("nowhere"));
    dlg.onKillFocusNtblPath();
    EXPECT_FALSE(port.enabled(C::PreviwCndFile));
}

using Browsing = DialogFixture;

TEST_F(Browsing, FileChooserGetsFiltersAndStartFolder) {
    port.setText(C::CutFile, cutFile);
    port.choices = {std::nullopt};
    dlg.onRefCutFile();
    ASSERT_EQ(port.fileRequests.size(), 1u);
    const FileChooserRequest& r = port.fileRequests[0];
    // The chooser starts in the parent folder of the path in the field. The English dialog below
    // has an empty field and so asks for no start folder.
    EXPECT_EQ(r.startFolder, dir.str("in"));
    EXPECT_EQ(r.filters,
              (std::vector<FileFilter>{{"CSV Files (*.csv)", {"*.csv"}}, {"全てのファイル (*.*)", {"*"}}}));
    EXPECT_FALSE(port.enabled(C::OpenCutFile));  // a cancel changes nothing

    FakePort en;
    CVorlixDlg english(en, Language::English);
    en.choices = {std::nullopt};
    english.onRefCalFile();
    EXPECT_EQ(en.fileRequests.at(0).filters, std::vector<FileFilter>{});
    EXPECT_EQ(en.fileRequests.at(0).startFolder, "");
}

// Choosing a file stores it without checking that it exists, unlike leaving the field, where a
// missing path disables the open button.
TEST_F(Browsing, ChosenFileIsAcceptedEvenWhenMissing) {
    port.setText(C::NtblPath, ntbl);
    const std::string missing = dir.str("in/new.csv");
    port.choices = {missing, calFile};
    dlg.onRefCutFile();
    EXPECT_EQ(port.controlText(C::CutFile), missing);
    EXPECT_EQ(dlg.cutFilePath(), missing);
    EXPECT_TRUE(port.enabled(C::OpenCutFile));
    // The calculation field may hold text, but registration waits until that file has been
    // accepted by a choice or by leaving the field.
    EXPECT_FALSE(port.enabled(C::RegCndFile));
    dlg.onRefCalFile();
    EXPECT_TRUE(port.enabled(C::RegCndFile));  // the rules ran after the second choice
}

TEST_F(Browsing, ChoosingTheRememberedFileAgainOnlySetsTheText) {
    port.choices = {cutFile};
    dlg.onRefCutFile();
    ASSERT_EQ(dlg.cutFilePath(), cutFile);
    std::string upper = cutFile;
    upper.replace(upper.size() - 9, 9, "COND1.CSV");
    port.enableControl(C::OpenCutFile, false);  // a rule run would not re-enable it; a change would
    port.choices = {upper};
    dlg.onRefCutFile();
    // The field shows the newly chosen spelling, while the remembered path keeps the old one
    // because the two differ only in case.
    EXPECT_EQ(port.controlText(C::CutFile), upper);
    EXPECT_EQ(dlg.cutFilePath(), cutFile);
    EXPECT_FALSE(port.enabled(C::OpenCutFile));
}

TEST_F(Browsing, FolderChooserRefusesAMissingFolderWithANotice) {
    port.setText(C::NtblPath, ntbl);
    // Both answers belong to one request: the missing folder is refused with a notice and the
    // chooser goes on to the next answer, so a single folder request is recorded.
    port.choices = {dir.str("typed-but-missing"), ntbl};
    dlg.onRefNTBL();
    ASSERT_EQ(port.folderRequests.size(), 1u);
    EXPECT_EQ(port.folderRequests[0].title, "加工技術ファイルのフォルダを指定してください");
    EXPECT_EQ(port.folderRequests[0].preselected, ntbl);
    EXPECT_EQ(port.notices, std::vector<std::string>{"不正なフォルダが指示されました。"});
    // The same folder again: nothing stored, but the rules still ran.
    EXPECT_EQ(dlg.ntblPath(), "");
    EXPECT_FALSE(port.enabled(C::RegCndFile));

    const std::string other = dir.mkdir("other");
    port.choices = {other};
    dlg.onRefNTBL();
    EXPECT_EQ(port.controlText(C::NtblPath), other);
    EXPECT_EQ(dlg.ntblPath(), other);
}

// Stands in for the editor and records each path, so the tests can see exactly what would have
// been opened without starting a program.
class RecordingLauncher final : public EditorLauncher {
public:
    void launch(const std::string& path) override { launched.push_back(path); }
    std::vector<std::string> launched;
};

TEST_F(Browsing, OpenButtonsHandTheUntrimmedTextToTheLauncher) {
    RecordingLauncher launcher;
    // A second dialog on the fixture's port, so it sees the field texts already set there. The
    // launcher is passed by address and is declared first, so it outlives the dialog.
    CVorlixDlg d(port, Language::Japanese, &launcher);
    d.onPreviwCndFile();  // nothing registered yet: nothing happens
    EXPECT_TRUE(launcher.launched.empty());
    EXPECT_TRUE(port.boxes.empty());

    d.onOpenCutFile();
    const std::string spaced = dir.write("in/with blank.csv", "x");
    port.setText(C::CalFile, spaced);
    d.onOpenCalFile();
    EXPECT_EQ(launcher.launched, (std::vector<std::string>{cutFile, spaced}));

    port.setText(C::CalFile, " " + calFile);  // blanks are kept, so this names no file
    d.onOpenCalFile();
    fs::remove(cutFile);
    d.onOpenCutFile();
    EXPECT_EQ(port.boxIds(), (std::vector<MessageId>{msg::CannotOpenFile, msg::CannotOpenFile}));
    // Both failed attempts ended in a box and never reached the launcher, so the count is still
    // two.
    EXPECT_EQ(launcher.launched.size(), 2u);

    // The cut file was removed above and must be back before registration can complete. The
    // calculation field still has its leading blank, which registration trims although the open
    // button does not.
    dir.write("in/cond1.csv", kExampleCut);
    ASSERT_EQ(d.runRegistrationCommand().stage, CommandOutcome::Stage::Completed);
    d.onPreviwCndFile();
    EXPECT_EQ(launcher.launched.back(), destination());
}

}  // namespace
}  // namespace vorlix::testing
