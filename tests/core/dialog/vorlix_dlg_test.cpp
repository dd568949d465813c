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
#include "catalogue/system_error_texts.h"
#include "dialog_fixture.h"
#include "failure_cases.h"
#include "fake_file_system.h"
#include "recording_launcher.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

using C = ControlId;

// The language fixes the captions, while the enabled controls and the first focus must be the same
// in both. The table holds the texts that are checked in each language.
TEST(DialogStart, CaptionsEnablingAndFocusInBothLanguages) {
    struct Case {
        Language lang;
        const char* title;
        const char* cutLabel;
        const char* browse;
        const char* menu;
    };
    // The English label and browse caption are expected to be two quote characters, not an empty
    // text.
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
        // With no input yet, the buttons that work on a file are off, while the fields, the browse
        // buttons and Close are on. The cast prints the control's number when a check fails.
        for (C off : {C::OpenCutFile, C::OpenCalFile, C::RegCndFile, C::PreviwCndFile})
            EXPECT_FALSE(port.enabled(off)) << static_cast<int>(off);
        for (C on : {C::CutFile, C::RefCutFile, C::CalFile, C::RefCalFile, C::NtblPath, C::RefNTBL, C::Close})
            EXPECT_TRUE(port.enabled(on)) << static_cast<int>(on);
        EXPECT_EQ(port.focus(), C::CutFile);
    }
    // The remaining captions are checked in Japanese only, on a new dialog, since the ones in the
    // loop are gone.
    FakePort port;
    CVorlixDlg dlg(port, Language::Japanese, files);
    dlg.onInitDialog();
    EXPECT_EQ(port.controlText(C::CalFileLabel), "計算ファイル");
    EXPECT_EQ(port.controlText(C::NtblLabel), "加工技術ファイル");
    EXPECT_EQ(port.controlText(C::OpenCalFile), "編集");
    EXPECT_EQ(port.controlText(C::RegCndFile), "登録");
    EXPECT_EQ(port.controlText(C::PreviwCndFile), "確認");
}

// A description is the field's label, a colon and a blank, then the button's own caption, so that
// equal captions can be told apart. A control that is not a browse or edit button gets an empty
// one, as the last two rows show.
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

// The range includes both ends: 16 and 31 open the box, their neighbours 15 and 32 do not. The
// count of 3 is reached only if none of the five ids outside the range opens it.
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

// The failures are produced on the real disk. Each case's setup builds its files in a scratch
// folder and returns the three paths to enter.
TEST_P(DialogFailure, ShowsOneErrorBoxAfterMovingTheFocus) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const GivenPaths paths = c.setup(dir);
    PosixFileSystem files;
    FakePort port;
    CVorlixDlg dlg(port, Language::Japanese, files);
    dlg.onInitDialog();
    // The fields are filled directly and the command is called whatever the state of the register
    // button, so the failure comes from onRegCndFile itself and not from the enable rules.
    port.setText(C::CutFile, paths.cutFile);
    port.setText(C::CalFile, paths.calFile);
    port.setText(C::NtblPath, paths.ntblPath);
    // Start-up puts the focus on the cut field. Clearing the list leaves just the moves made by
    // the registration to compare.
    port.focusMoves.clear();

    const CommandOutcome outcome = dlg.onRegCndFile();
    EXPECT_EQ(outcome.result, c.result);
    // An ASSERT, because the checks after it read the first box and must not run when there is
    // none.
    ASSERT_EQ(port.boxIds(), std::vector<MessageId>{c.message});
    EXPECT_EQ(port.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(port.boxes[0].caption, "エラー");
    EXPECT_EQ(port.boxes[0].text, lookupText(Language::Japanese, c.message));
    EXPECT_EQ(port.focusMoves, std::vector<C>{c.focus});
    // The focus as it was when the box opened. The list of moves alone would not tell whether the
    // move came before the box or after it.
    EXPECT_EQ(port.focusAtBox[0], c.focus);
    // Beneath the catalogue's text: the file, its line and the reason, as the command line names them.
    const std::string subject = subjectPath(c.subject, paths);
    const std::string where = c.line != 0 ? subject + ":" + std::to_string(c.line) : subject;
    const std::string& informative = port.boxes[0].informativeText;
    // The whole text can be predicted only when the case names a system error and the target was
    // not refused. In the other cases just the beginning, the path and line, is compared.
    if (c.systemError != 0 && outcome.refusal == TargetRefusal::None) {
        EXPECT_EQ(informative, where + ": " + systemErrorText(Language::Japanese, c.systemError));
    } else {
        EXPECT_EQ(informative.substr(0, where.size()), where);
    }
    EXPECT_EQ(port.controlText(C::CutFile), paths.cutFile);
    EXPECT_EQ(port.controlText(C::CalFile), paths.calFile);
    EXPECT_EQ(port.controlText(C::NtblPath), paths.ntblPath);
    EXPECT_FALSE(port.enabled(C::PreviwCndFile));
    // A failed registration leaves no condition file behind to preview, so the path stays empty
    // and the preview button off.
    EXPECT_EQ(dlg.lastCondFilePath(), "");
    // A registration that ran clears the table, whatever its result.
    if (c.stage == Stage::Registration) {
        EXPECT_EQ(dlg.calcTable(), CalcTable{});
    }
}

// Each row of the failure table becomes a test of its own, named after the row. GoogleTest needs
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, DialogFailure, ::testing::ValuesIn(failureCases()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vorlix::testing
