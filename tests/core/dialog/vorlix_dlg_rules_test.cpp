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

// The enable rules, over a file system in memory.
class Rules : public ::testing::Test {
protected:
    // Runs onInitDialog at the end, so each test starts from a dialog that is already set up, with
    // its path fields still empty. The paths seeded here are the only ones that exist; any other
    // path, such as /nowhere, stands for a missing one.
    Rules() : dlg(port, Language::Japanese, files) {
        files.addFolder("/in");
        files.addFile("/in/cut.csv", "x");
        files.addFile("/in/cal.csv", "x");
        files.addFolder("/ntbl");
        files.addFolder("/other");
        dlg.onInitDialog();
    }
    // Sets the text and then calls the field's focus handler by hand, since the enable rules are
    // reached through that handler. A control other than the three path fields gets its text and
    // nothing more.
    void leave(C field, const std::string& text) {
        port.setText(field, text);
        if (field == C::CutFile) dlg.onKillFocusCutFile();
        if (field == C::CalFile) dlg.onKillFocusCalFile();
        if (field == C::NtblPath) dlg.onKillFocusNtblPath();
    }
    // Puts RegCndFile in a state no rule would leave it in, so a later look
    // tells whether the rules ran.
    void markRegister() { port.enableControl(C::RegCndFile, true); }
    // True means that the rules have not run since markRegister. This holds only while an input is
    // missing or refused: with all three accepted the rules enable the button themselves, and the
    // mark tells nothing.
    bool registerMarked() const { return port.enabled(C::RegCndFile); }

    // The order of these members matters. The dialog is built from port and files, so both must be
    // declared before it, and they are then destroyed after it.
    FakeFileSystem files;
    FakePort port;
    CVorlixDlg dlg;
};

// All steps run on one dialog, so each row starts from the state the rows before it left, and the
// order of the table cannot be changed freely.
TEST_F(Rules, LeavingFieldsFollowsTheEnableRules) {
    struct Step {
        const char* name;
        C field;
        std::string text;
        // The expected state after the step: the two edit buttons, each following its own file,
        // and the register button, which needs all three inputs.
        bool openCut, openCal, reg;
    };
    // After the third row all inputs are accepted and register is on. The fourth puts a folder in
    // the cut field: openCut and reg drop to false while openCal stays true. The sixth gives the
    // file back with leading blanks, and reg returns without the other two fields being touched.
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

// The new text is compared with the remembered path, not with the disk. A handler that probed on
// every loss of focus would fail here.
TEST_F(Rules, UnchangedTextIsNotLookedAtAgain) {
    leave(C::CutFile, "/in/cut.csv");
    ASSERT_TRUE(port.enabled(C::OpenCutFile));
    // With the file gone, a second probe would turn the edit button off, so the button staying on
    // proves that there was none.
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

// The register button needs a folder, but preview is cleared only when a folder was given and
// turns out to be bad. An empty field is no reason to clear it.
TEST_F(Rules, PreviewIsDisabledOnlyByANonEmptyFolderThatFails) {
    // Preview is off after onInitDialog, so it is enabled by hand. Otherwise the checks that it is
    // left alone would have nothing to observe.
    port.enableControl(C::PreviwCndFile, true);
    leave(C::CutFile, "/in/cut.csv");
    leave(C::CalFile, "/in/cal.csv");
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));  // empty folder field: preview unchanged
    // Three blanks count as an empty folder, so preview stays on. /nowhere below is not empty and
    // does not exist, which turns it off.
    leave(C::NtblPath, "   ");
    EXPECT_FALSE(port.enabled(C::RegCndFile));
    EXPECT_TRUE(port.enabled(C::PreviwCndFile));
    leave(C::NtblPath, "/nowhere");
    EXPECT_FALSE(port.enabled(C::PreviwCndFile));
}

// acceptsDrop and onDrop must give the same answer for each row, and a refused drop must leave no
// trace in the fields, the buttons or the boxes.
TEST_F(Rules, DropTakesOneExistingPathOfTheFieldsKind) {
    // These two odd names exist, so their refusal cannot come from a missing file. Trimming the
    // first on leaving the field would turn it into /in/cut.csv, which is another file.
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
        // A new port and dialog for each row keep the remembered paths and button states of one
        // drop from reaching the next. The file system is shared, as no row changes it.
        FakePort p;
        CVorlixDlg d(p, Language::Japanese, files);
        d.onInitDialog();
        p.setText(c.field, "typed");
        p.enableControl(C::RegCndFile, true);  // only the leave rule would clear it
        EXPECT_EQ(d.acceptsDrop(c.field, c.items), c.taken);
        // acceptsDrop only answers the question: the typed text must still be there before onDrop
        // is called.
        EXPECT_EQ(p.controlText(c.field), "typed");
        EXPECT_EQ(d.onDrop(c.field, c.items), c.taken);
        // front() is evaluated for taken rows only, so the row with no items does not read from an
        // empty vector.
        EXPECT_EQ(p.controlText(c.field), c.taken ? c.items.front() : "typed");
        // A taken drop runs the rules, and one input alone is not enough, so the mark is cleared.
        // After a refused drop it stays.
        EXPECT_EQ(p.enabled(C::RegCndFile), !c.taken);
        // Joining the three remembered paths checks them at once: the dropped path must be in one
        // of them and the other two must be empty.
        EXPECT_EQ(d.cutFilePath() + d.calFilePath() + d.ntblPath(), c.taken ? c.items.front() : "");
        EXPECT_EQ(p.enabled(C::OpenCutFile), c.taken && c.field == C::CutFile);
        EXPECT_EQ(p.enabled(C::OpenCalFile), c.taken && c.field == C::CalFile);
        EXPECT_TRUE(p.boxes.empty());
        EXPECT_TRUE(p.notices.empty());
    }
}

// The files and the folder are dropped in a mixed order, so the button depends on all three being
// present and not on which came last.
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
    // A drop of the remembered file still counts as taken and returns true, although nothing
    // changes.
    EXPECT_TRUE(dlg.onDrop(C::CalFile, cal));
    EXPECT_FALSE(port.enabled(C::RegCndFile));
}

TEST_F(Rules, FileChooserGetsFiltersAndStartFolder) {
    port.setText(C::CutFile, "/in/cut.csv");
    // An empty choice stands for a cancelled chooser. The request is recorded all the same, so its
    // filters and start folder can be checked.
    port.choices = {std::nullopt};
    dlg.onRefCutFile();
    ASSERT_EQ(port.fileRequests.size(), 1u);
    const FileChooserRequest& r = port.fileRequests[0];
    // The start folder comes from the text in the field: /in/cut.csv gives its parent /in,
    // although the field was never left.
    EXPECT_EQ(r.startFolder, "/in");
    EXPECT_EQ(r.filters,
              (std::vector<FileFilter>{{"CSV Files (*.csv)", {"*.csv"}}, {"全てのファイル (*.*)", {"*"}}}));
    EXPECT_FALSE(port.enabled(C::OpenCutFile));  // a cancel changes nothing

    // In English the chooser gets no filters at all, and the empty cal field gives it no start
    // folder. A port of its own keeps these requests apart from the Japanese ones.
    FakePort en;
    CVorlixDlg english(en, Language::English, files);
    en.choices = {std::nullopt};
    english.onRefCalFile();
    EXPECT_EQ(en.fileRequests.at(0).filters, std::vector<FileFilter>{});
    EXPECT_EQ(en.fileRequests.at(0).startFolder, "");
}

// The text is trimmed first. An existing folder is used itself, otherwise its parent if that
// exists, so /in/none.csv gives /in. A missing parent, a relative name or an empty text gives an
// empty result.
TEST_F(Rules, ChooserStartsInTheFieldsFolderOrItsParent) {
    EXPECT_EQ(chooserStartFolder(files, " /ntbl "), "/ntbl");
    EXPECT_EQ(chooserStartFolder(files, "/in/none.csv"), "/in");
    EXPECT_EQ(chooserStartFolder(files, "/gone/none.csv"), "");
    EXPECT_EQ(chooserStartFolder(files, "relative.csv"), "");
    EXPECT_EQ(chooserStartFolder(files, ""), "");
}

// Cancelling is not the same as choosing the remembered file again: a cancel runs the rules and
// clears the mark, while the repeated choice leaves it.
TEST_F(Rules, CancelledFileChooserStillRunsTheRules) {
    markRegister();
    port.choices = {std::nullopt};
    dlg.onRefCutFile();
    EXPECT_FALSE(registerMarked());
}

// A chosen file is not probed, unlike one typed and left: /in/new.csv does not exist and still
// turns its edit button on and counts towards register.
TEST_F(Rules, ChosenFileIsAcceptedEvenWhenMissing) {
    port.setText(C::NtblPath, "/ntbl");
    // The choices are used up in order, the first by the cut button and the second by the cal
    // button.
    port.choices = {"/in/new.csv", "/in/cal.csv"};
    dlg.onRefCutFile();
    EXPECT_EQ(port.controlText(C::CutFile), "/in/new.csv");
    EXPECT_EQ(dlg.cutFilePath(), "/in/new.csv");
    EXPECT_TRUE(port.enabled(C::OpenCutFile));
    EXPECT_FALSE(port.enabled(C::RegCndFile));
    dlg.onRefCalFile();
    EXPECT_TRUE(port.enabled(C::RegCndFile));  // the rules ran after the second choice
}

// File paths are compared without regard to letter case. The field takes the new spelling, while
// the remembered path keeps the old one.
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
    // The text is set without leaving the field, so the remembered path is still empty. That
    // choosing /ntbl stores nothing therefore shows that a choice is compared with the field's
    // text.
    port.setText(C::NtblPath, "/ntbl");
    markRegister();
    // Both choices belong to one request: the first is refused with a notice and the second ends
    // the chooser, which is why a single folder request is expected.
    port.choices = {"/typed-but-missing", "/ntbl"};
    dlg.onRefNTBL();
    ASSERT_EQ(port.folderRequests.size(), 1u);
    EXPECT_EQ(port.folderRequests[0].title, "加工技術ファイルのフォルダを指定してください");
    EXPECT_EQ(port.folderRequests[0].preselected, "/ntbl");
    EXPECT_EQ(port.notices, std::vector<std::string>{"不正なフォルダが指示されました。"});
    // The same folder again: nothing stored, but the rules ran.
    EXPECT_EQ(dlg.ntblPath(), "");
    EXPECT_FALSE(registerMarked());

    // A folder that differs from the field's text is written to the field and remembered.
    port.choices = {"/other"};
    dlg.onRefNTBL();
    EXPECT_EQ(port.controlText(C::NtblPath), "/other");
    EXPECT_EQ(dlg.ntblPath(), "/other");
}

// Unlike file paths, folders that differ in letter case are different: /NTBL exists beside /ntbl
// and replaces it in the field and in the remembered path.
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

}  // namespace
}  // namespace vorlix::testing
