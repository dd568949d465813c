// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QMenu>
#include <QTimer>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "example_inputs.h"
#include "dialog_harness.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

using Id = ControlId;

// One row per language. The strings are spelled out here so that a wrong catalogue entry shows up,
// which a comparison with the catalogue alone could not reveal.
struct StartCase {
    const char* name;
    Language language;
    const char* title;
    const char* cutFileLabel;
    const char* browse;
    const char* versionItem;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class MainDialogStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(MainDialogStart, ShowsCaptionsEnablingAndFocus) {
    const StartCase& c = GetParam();
    DialogHarness h(c.language);
    ASSERT_TRUE(h.showActive());

    EXPECT_EQ(toUtf8(h.window.windowTitle()), c.title);
    EXPECT_EQ(h.text(Id::CutFileLabel), c.cutFileLabel);
    EXPECT_EQ(h.text(Id::RefCutFile), c.browse);
    // The same in both rows: this caption does not change with the language.
    EXPECT_EQ(h.text(Id::Close), "Close");
    // Pairs each control with its message. The literals above pin a few texts, and this table pins
    // which text belongs on which control, in whichever language the row uses.
    const std::pair<Id, MessageId> captions[] = {
        {Id::CutFileLabel, msg::CutFileLabel},  {Id::RefCutFile, msg::BrowseCaption},
        {Id::OpenCutFile, msg::EditCaption},    {Id::CalFileLabel, msg::CalFileLabel},
        {Id::RefCalFile, msg::BrowseCaption},   {Id::OpenCalFile, msg::EditCaption},
        {Id::NtblLabel, msg::NtblLabel},        {Id::RefNTBL, msg::BrowseCaption},
        {Id::RegCndFile, msg::RegisterCaption}, {Id::PreviwCndFile, msg::PreviewCaption},
    };
    for (const auto& [id, textId] : captions) {
        // Adds the control's number to a failure, since several controls share a caption and the
        // text alone would not tell which one is wrong.
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_EQ(h.text(id), lookupText(c.language, textId));
    }
    // These four act on files that have not been named yet, so they start disabled.
    for (Id id : {Id::OpenCutFile, Id::OpenCalFile, Id::RegCndFile, Id::PreviwCndFile})
        EXPECT_FALSE(h.enabled(id)) << static_cast<int>(id);
    // The fields, the browse buttons and Close need no earlier input and must be usable at once.
    for (Id id :
         {Id::CutFile, Id::CalFile, Id::NtblPath, Id::RefCutFile, Id::RefCalFile, Id::RefNTBL, Id::Close})
        EXPECT_TRUE(h.enabled(id)) << static_cast<int>(id);
    EXPECT_EQ(h.focusedName(), "CutFileEdit");
    ASSERT_NE(h.window.versionAction(), nullptr);
    EXPECT_EQ(toUtf8(h.window.versionAction()->text()), c.versionItem);
}

// The English label and browse caption are two quotation marks, not empty strings: that is the
// text the catalogue holds for them.
INSTANTIATE_TEST_SUITE_P(Languages, MainDialogStart,
                         ::testing::Values(StartCase{"Japanese", Language::Japanese, "加工条件登録ツール",
                                                     "切削条件ファイル", "参照",
                                                     "Vorlix のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
                                           StartCase{"English", Language::English, "Vorlix", "\"\"", "\"\"",
                                                     "Version information of Vorlix (&A)..."}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MainDialog, KeepsItsTemplateSizeAndNoResizing) {
    DialogHarness h;
    // Equal limits are what fix the size. The harness has not shown the window yet, so this must
    // already hold after construction.
    EXPECT_EQ(h.window.minimumSize(), h.window.maximumSize());
    EXPECT_EQ(h.window.windowType(), Qt::Window);  // its own taskbar entry
    EXPECT_FALSE(h.window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(h.window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The default button is the one Enter presses from a path field, which the two Enter tests at
    // the end rely on.
    EXPECT_TRUE(h.button(Id::RegCndFile)->isDefault());
}

TEST(MainDialog, TabOrderFollowsTheTemplate) {
    DialogHarness h;
    // Tab skips disabled controls, and these four start disabled, so they are switched on first to
    // be part of the tour.
    for (Id id : {Id::OpenCutFile, Id::OpenCalFile, Id::RegCndFile, Id::PreviwCndFile})
        h.port.enableControl(id, true);
    ASSERT_TRUE(h.showActive());
    h.edit(Id::CutFile)->setFocus();
    std::vector<std::string> order{h.focusedName()};
    // There are eleven stops, so the eleventh Tab comes back to the first field and the list has
    // twelve entries. The fields are left empty on the way, so the tour also depends on an empty
    // field disabling nothing when it is left.
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(h.focusedName());
    }
    const std::vector<std::string> expected{"CutFileEdit", "RefCutFile",    "OpenCutFile",  "CalFileEdit",
                                            "RefCalFile",  "OpenCalFile",   "NtblPathEdit", "RefNTBL",
                                            "RegCndFile",  "PreviwCndFile", "Close",        "CutFileEdit"};
    EXPECT_EQ(order, expected);
}

TEST(MainDialog, PathFieldsAreNamedByTheirLabels) {
    DialogHarness h;
    for (auto [label, field] :
         {std::pair{Id::CutFileLabel, Id::CutFile}, std::pair{Id::CalFileLabel, Id::CalFile},
          std::pair{Id::NtblLabel, Id::NtblPath}}) {
        auto* l = qobject_cast<QLabel*>(h.window.control(label));
        // Stops the test before the pointer is used, should the control not be a label.
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->buddy(), h.window.control(field));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.window.control(field));
        ASSERT_NE(a, nullptr);
        // Qt takes the accessible name of a field from the label whose buddy it is, so losing the
        // buddy would leave the field unnamed for a screen reader.
        EXPECT_EQ(toUtf8(a->text(QAccessible::Name)), h.text(label));
    }
    QAccessibleInterface* reg = QAccessible::queryAccessibleInterface(h.button(Id::RegCndFile));
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(toUtf8(reg->text(QAccessible::Name)), "登録");
}

TEST(MainDialog, BrowseAndEditButtonsTellAssistiveTechnologyTheirField) {
    DialogHarness h;
    // Each description joins the field's label and the button's caption: 切削条件ファイル and 参照 give
    // 切削条件ファイル: 参照. The browse buttons share one caption, so only the description tells them
    // apart.
    const std::pair<Id, const char*> buttons[] = {
        {Id::RefCutFile, "切削条件ファイル: 参照"}, {Id::OpenCutFile, "切削条件ファイル: 編集"},
        {Id::RefCalFile, "計算ファイル: 参照"},     {Id::OpenCalFile, "計算ファイル: 編集"},
        {Id::RefNTBL, "加工技術ファイル: 参照"},
    };
    for (const auto& [id, description] : buttons) {
        SCOPED_TRACE(description);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.window.control(id));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(toUtf8(a->text(QAccessible::Description)), description);
        EXPECT_EQ(toUtf8(a->text(QAccessible::Name)), h.text(id));  // the caption stays the catalogue's
    }
    // The same rule in English, where label and caption are each two quotation marks, gives those
    // two pairs with a colon between them.
    DialogHarness english(Language::English);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(english.window.control(Id::RefNTBL));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(toUtf8(a->text(QAccessible::Description)), "\"\": \"\"");
}

// The enable rules as the fields are typed and left, one row per condition.
enum class Entry { File, Missing, Folder, FolderWithCond, Empty };

// The three entries say what each field is given, in the order the fields are left. The four flags
// are the button states expected after the last one.
struct EnableCase {
    const char* name;
    Entry cutFile, calFile, ntbl;
    bool openCut, openCal, reg, preview;  // preview starts enabled
};

void PrintTo(const EnableCase& c, std::ostream* os) { *os << c.name; }

class EnableRules : public ::testing::TestWithParam<EnableCase> {};

TEST_P(EnableRules, FollowTheFieldsAsTheyAreLeft) {
    const EnableCase& c = GetParam();
    TempDir dir;
    // Creates the entry on disk and returns the path to type. Missing returns a path without
    // creating anything.
    const auto path = [&dir](Entry e, const std::string& name) -> std::string {
        switch (e) {
        case Entry::File: return dir.write(name, "x\n");
        case Entry::Missing: return dir.str(name);
        case Entry::Folder: return dir.mkdir(name);
        // Makes the subfolder but returns its parent, which is the folder a user would name.
        case Entry::FolderWithCond: dir.mkdir(name + "/COND"); return dir.str(name);
        case Entry::Empty: return "";
        }
        // Reached only by a value that is none of the enumerators, since each of them returns
        // inside the switch.
        return "";
    };
    DialogHarness h;
    // The preview normally starts disabled. It is switched on here because the rules can then be
    // seen to turn it off or leave it alone.
    h.port.enableControl(Id::PreviwCndFile, true);
    ASSERT_TRUE(h.showActive());
    h.typeAndTab(Id::CutFile, path(c.cutFile, "cut.csv"));
    h.typeAndTab(Id::CalFile, path(c.calFile, "cal.csv"));
    // An empty folder field is left untouched: the file fields' rules have run with it.
    if (c.ntbl != Entry::Empty) h.typeAndTab(Id::NtblPath, path(c.ntbl, "ntbl"));

    EXPECT_EQ(h.enabled(Id::OpenCutFile), c.openCut);
    EXPECT_EQ(h.enabled(Id::OpenCalFile), c.openCal);
    // Register needs all three paths to be good, while each open button depends on its own field
    // alone.
    EXPECT_EQ(h.enabled(Id::RegCndFile), c.reg);
    EXPECT_EQ(h.enabled(Id::PreviwCndFile), c.preview);
    // A bad path is answered only by disabled buttons: leaving a field must not interrupt the user
    // with a box.
    EXPECT_TRUE(h.port.boxes.empty());
}

// A bad path turns off register and preview, and a bad file path its own open button too.
// CutFileMissing therefore expects false, true, false, false. In the last row the folder field is
// never entered: register stays off for want of a folder, but the preview is left as it was.
INSTANTIATE_TEST_SUITE_P(
    Table, EnableRules,
    ::testing::Values(
        EnableCase{"AllGood", Entry::File, Entry::File, Entry::FolderWithCond, true, true, true, true},
        EnableCase{"FolderWithoutCondStillEnables", Entry::File, Entry::File, Entry::Folder, true, true, true,
                   true},
        EnableCase{"CutFileMissing", Entry::Missing, Entry::File, Entry::FolderWithCond, false, true, false,
                   false},
        EnableCase{"CutFileIsFolder", Entry::Folder, Entry::File, Entry::FolderWithCond, false, true, false,
                   false},
        EnableCase{"CalFileMissing", Entry::File, Entry::Missing, Entry::FolderWithCond, true, false, false,
                   false},
        EnableCase{"NtblMissing", Entry::File, Entry::File, Entry::Missing, true, true, false, false},
        EnableCase{"NtblIsFile", Entry::File, Entry::File, Entry::File, true, true, false, false},
        EnableCase{"NtblEmptyKeepsPreview", Entry::File, Entry::File, Entry::Empty, true, true, false, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MainDialog, JapanesePathIsTypedAndAccepted) {
    TempDir dir;
    // A name outside ASCII goes from UTF-8 through the field's text and back, and must still name
    // the same file.
    const std::string calFile = dir.write("計算ファイル.csv", "x\n");
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    h.typeAndTab(Id::CalFile, calFile);
    EXPECT_EQ(h.text(Id::CalFile), calFile);
    EXPECT_EQ(h.dlg.calFilePath(), calFile);
    EXPECT_TRUE(h.enabled(Id::OpenCalFile));
}

TEST(MainDialog, LeavingTheFieldRunsBeforeTheClickSoADisabledButtonGetsNoPress) {
    TempDir dir;
    const std::string cutFile = dir.write("cut.csv", "x\n");
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    h.typeAndTab(Id::CutFile, cutFile);
    ASSERT_TRUE(h.enabled(Id::OpenCutFile));
    // Typed but not left, so the button is still enabled from the earlier path when the click
    // arrives.
    h.typeInto(Id::CutFile, dir.str("gone.csv"));
    // The press first moves the focus, which runs the rules for the field. They find no such file
    // and disable the button before the press reaches it, so nothing is launched.
    QTest::mouseClick(h.button(Id::OpenCutFile), Qt::LeftButton);
    EXPECT_FALSE(h.enabled(Id::OpenCutFile));
    EXPECT_TRUE(h.launcher.launched.empty());
    EXPECT_TRUE(h.port.boxes.empty());
}

TEST(MainDialog, OpenButtonsHandTheFieldToTheLauncher) {
    TempDir dir;
    const std::string cutFile = dir.write("cut.csv", "x\n");
    const std::string calFile = dir.write("cal.csv", "x\n");
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    h.typeAndTab(Id::CutFile, cutFile);
    h.typeAndTab(Id::CalFile, calFile);
    QTest::mouseClick(h.button(Id::OpenCutFile), Qt::LeftButton);
    QTest::mouseClick(h.button(Id::OpenCalFile), Qt::LeftButton);
    // One launch per click, in the order of the clicks, each with the path from its own field.
    EXPECT_EQ(h.launcher.launched, (std::vector<std::string>{cutFile, calFile}));
}

TEST(MainDialog, OpenButtonsOpenTheTypedPathWithoutItsBlanks) {
    TempDir dir;
    const std::string cutFile = dir.write("cut.csv", "x\n");
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    // Two blanks before the path and one after it. The enable rule and the launcher must both see
    // the path without them, or the button would be off or would open a file that does not exist.
    h.typeAndTab(Id::CutFile, "  " + cutFile + " ");
    ASSERT_TRUE(h.enabled(Id::OpenCutFile));
    QTest::mouseClick(h.button(Id::OpenCutFile), Qt::LeftButton);
    EXPECT_EQ(h.launcher.launched, std::vector<std::string>{cutFile});
    EXPECT_TRUE(h.port.boxes.empty());
    EXPECT_EQ(h.text(Id::CutFile), "  " + cutFile + " ");  // the field keeps what was typed
}

TEST(MainDialog, AnOpenButtonWhoseProgramDoesNotStartShows2012) {
    TempDir dir;
    const std::string cutFile = dir.write("cut.csv", "x\n");
    DialogHarness h;
    // Makes the harness's launcher report failure. It still records the path, so the test can tell
    // a failed start from one that was never tried.
    h.launcher.starts = false;
    ASSERT_TRUE(h.showActive());
    h.typeAndTab(Id::CutFile, cutFile);
    QTest::mouseClick(h.button(Id::OpenCutFile), Qt::LeftButton);
    EXPECT_EQ(h.launcher.launched, std::vector<std::string>{cutFile});
    // The user must learn that nothing opened, so the failed start ends in exactly one box, of the
    // error kind.
    ASSERT_EQ(h.port.boxIds(), std::vector<MessageId>{msg::CannotOpenFile});
    EXPECT_EQ(h.port.boxes[0].kind, BoxKind::Error);
}

// Drops synthesized as a file manager sends them, straight to a path field.
enum class Dropped { File, Folder, TwoFiles, RemoteUrl, FileOnAnotherHost, Text };

// A row names the field dropped on, what is dropped and the actions the source offers. The last
// member says whether the field takes it.
struct DropCase {
    const char* name;
    Id field;
    Dropped what;
    Qt::DropActions offered;
    bool taken;
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class FieldDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(FieldDrop, TakesOneLocalPathOfTheFieldsKindAsIfTyped) {
    const DropCase& c = GetParam();
    TempDir dir;
    // The blank and the Japanese characters are percent-encoded in a URL, so the field shows the
    // right path only if the drop decodes it.
    const std::string file = dir.write("切削 条件.csv", "x\n");
    const std::string other = dir.write("cal.csv", "x\n");
    const std::string folder = dir.mkdir("ntbl");
    QMimeData mime;
    switch (c.what) {
    case Dropped::File: mime.setUrls({QUrl::fromLocalFile(toQString(file))}); break;
    case Dropped::Folder: mime.setUrls({QUrl::fromLocalFile(toQString(folder))}); break;
    case Dropped::TwoFiles:
        mime.setUrls({QUrl::fromLocalFile(toQString(file)), QUrl::fromLocalFile(toQString(other))});
        break;
    case Dropped::RemoteUrl: mime.setUrls({QUrl(QStringLiteral("https://example.com/cut.csv"))}); break;
    case Dropped::FileOnAnotherHost:
        // The scheme is file here as well, so looking at the scheme alone would accept a path that
        // belongs to another machine.
        mime.setUrls({QUrl(QStringLiteral("file://server") + toQString(file))});
        break;
    case Dropped::Text: mime.setText(toQString(file)); break;
    }
    const std::string path = c.what == Dropped::Folder ? folder : file;
    DialogHarness h;
    // Text already in the field shows both outcomes: an accepted drop replaces it whole and does
    // not insert into it, and a refused one leaves it.
    h.port.setControlText(c.field, "typed");
    QLineEdit* edit = h.edit(c.field);

    // Enter, move and drop are sent in the order of a real drag, and each must give the same
    // verdict.
    QDragEnterEvent enter(QPoint(5, 5), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    EXPECT_EQ(enter.isAccepted(), c.taken);
    QDragMoveEvent move(QPoint(8, 5), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &move);
    EXPECT_EQ(move.isAccepted(), c.taken);
    // Sent even when the first two were refused, which a real drag would not do, so the drop
    // handler has to refuse by itself.
    QDropEvent drop(QPointF(8, 5), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
    EXPECT_EQ(drop.isAccepted(), c.taken);

    EXPECT_EQ(h.text(c.field), c.taken ? path : "typed");
    if (c.taken) {
        EXPECT_NE(drop.dropAction(), Qt::MoveAction);  // the source keeps its file
    }
    // The field never loses the focus here, so this shows that a drop applies the rules for
    // leaving the field by itself. Only a file taken by the cut field may enable its button.
    EXPECT_EQ(h.enabled(Id::OpenCutFile), c.taken && c.field == Id::CutFile);
    // The dialog's own copy of the folder path follows the drop as well, not just the text on
    // screen.
    EXPECT_EQ(h.dlg.ntblPath(), c.taken && c.field == Id::NtblPath ? path : "");
    EXPECT_TRUE(h.port.boxes.empty());
}

// The usual offer of a file manager. The field has to choose from it something other than a move.
constexpr Qt::DropActions kFileManager = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// The refusals cover the wrong kind for the field, more than one item, a path not on this machine,
// and plain text. An offer of a move alone is refused too, since the source may delete its file
// after a move. A link leaves the file alone and is taken.
INSTANTIATE_TEST_SUITE_P(
    Drops, FieldDrop,
    ::testing::Values(DropCase{"FileOnCutFile", Id::CutFile, Dropped::File, kFileManager, true},
                      DropCase{"FolderOnTheFolderField", Id::NtblPath, Dropped::Folder, kFileManager, true},
                      DropCase{"FileOnTheFolderField", Id::NtblPath, Dropped::File, kFileManager, false},
                      DropCase{"FolderOnAFileField", Id::CalFile, Dropped::Folder, kFileManager, false},
                      DropCase{"TwoFiles", Id::CutFile, Dropped::TwoFiles, kFileManager, false},
                      DropCase{"RemoteUrl", Id::CutFile, Dropped::RemoteUrl, kFileManager, false},
                      DropCase{"FileOnAnotherHost", Id::CutFile, Dropped::FileOnAnotherHost, kFileManager,
                               false},
                      DropCase{"PlainText", Id::CutFile, Dropped::Text, kFileManager, false},
                      DropCase{"OnlyAMoveOffered", Id::CutFile, Dropped::File, Qt::MoveAction, false},
                      DropCase{"LinkOffered", Id::CutFile, Dropped::File, Qt::LinkAction, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MainDialog, EnterInAFieldDoesNothingWhileRegisterIsDisabled) {
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    // The path is only typed, so the enable rules have not run and register is still in its
    // disabled starting state.
    h.typeInto(Id::CutFile, "/nowhere/cut.csv");
    // In a dialog Enter goes to the default button. With that button disabled the key must have no
    // effect: it neither closes the window nor moves the focus.
    QTest::keyClick(h.edit(Id::CutFile), Qt::Key_Return);
    EXPECT_TRUE(h.port.boxes.empty());
    EXPECT_TRUE(h.window.isVisible());
    EXPECT_EQ(h.focusedName(), "CutFileEdit");
}

TEST(MainDialog, EnterInAFieldPressesRegisterWhileItIsEnabled) {
    TempDir dir;
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    h.typeAndTab(Id::CutFile, dir.write("cut.csv", kExampleCut));
    h.typeAndTab(Id::CalFile, dir.write("cal.csv", kExampleCalc));
    h.typeAndTab(Id::NtblPath, dir.mkdir("ntbl"));  // no COND: the validation refuses it
    ASSERT_TRUE(h.enabled(Id::RegCndFile));
    // The last Tab has moved the focus off the fields. It goes back to one because Enter on
    // another button could press that button instead.
    h.edit(Id::CutFile)->setFocus();
    QTest::keyClick(h.edit(Id::CutFile), Qt::Key_Return);
    // The key only starts the registration, so the test waits for it to finish before it looks at
    // the boxes.
    ASSERT_TRUE(h.waitForRegistration());
    EXPECT_EQ(h.port.boxIds(), std::vector<MessageId>{msg::NtblNoCond});
    // The focus is recorded as the box appears: it must already be on the folder's browse button,
    // where the user can correct the mistake.
    EXPECT_EQ(h.port.focusAtBox, std::vector<std::string>{"RefNTBL"});
}

}  // namespace
}  // namespace vorlix::testing
