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
    EXPECT_EQ(h.text(Id::Close), "Close");
    const std::pair<Id, MessageId> captions[] = {
        {Id::CutFileLabel, msg::CutFileLabel},  {Id::RefCutFile, msg::BrowseCaption},
        {Id::OpenCutFile, msg::EditCaption},    {Id::CalFileLabel, msg::CalFileLabel},
        {Id::RefCalFile, msg::BrowseCaption},   {Id::OpenCalFile, msg::EditCaption},
        {Id::NtblLabel, msg::NtblLabel},        {Id::RefNTBL, msg::BrowseCaption},
        {Id::RegCndFile, msg::RegisterCaption}, {Id::PreviwCndFile, msg::PreviewCaption},
    };
    for (const auto& [id, textId] : captions) {
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_EQ(h.text(id), lookupText(c.language, textId));
    }
    for (Id id : {Id::OpenCutFile, Id::OpenCalFile, Id::RegCndFile, Id::PreviwCndFile})
        EXPECT_FALSE(h.enabled(id)) << static_cast<int>(id);
    for (Id id :
         {Id::CutFile, Id::CalFile, Id::NtblPath, Id::RefCutFile, Id::RefCalFile, Id::RefNTBL, Id::Close})
        EXPECT_TRUE(h.enabled(id)) << static_cast<int>(id);
    EXPECT_EQ(h.focusedName(), "CutFileEdit");
    ASSERT_NE(h.window.versionAction(), nullptr);
    EXPECT_EQ(toUtf8(h.window.versionAction()->text()), c.versionItem);
}

INSTANTIATE_TEST_SUITE_P(Languages, MainDialogStart,
                         ::testing::Values(StartCase{"Japanese", Language::Japanese, "加工条件登録ツール",
                                                     "切削条件ファイル", "参照",
                                                     "Vorlix のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
                                           StartCase{"English", Language::English, "Vorlix", "\"\"", "\"\"",
                                                     "Version information of Vorlix (&A)..."}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MainDialog, KeepsItsTemplateSizeAndNoResizing) {
    DialogHarness h;
    EXPECT_EQ(h.window.minimumSize(), h.window.maximumSize());
    EXPECT_EQ(h.window.windowType(), Qt::Window);  // its own taskbar entry
    EXPECT_FALSE(h.window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(h.window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(h.button(Id::RegCndFile)->isDefault());
}

TEST(MainDialog, TabOrderFollowsTheTemplate) {
    DialogHarness h;
    for (Id id : {Id::OpenCutFile, Id::OpenCalFile, Id::RegCndFile, Id::PreviwCndFile})
        h.port.enableControl(id, true);
    ASSERT_TRUE(h.showActive());
    h.edit(Id::CutFile)->setFocus();
    std::vector<std::string> order{h.focusedName()};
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
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->buddy(), h.window.control(field));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.window.control(field));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(toUtf8(a->text(QAccessible::Name)), h.text(label));
    }
    QAccessibleInterface* reg = QAccessible::queryAccessibleInterface(h.button(Id::RegCndFile));
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(toUtf8(reg->text(QAccessible::Name)), "登録");
}

TEST(MainDialog, BrowseAndEditButtonsTellAssistiveTechnologyTheirField) {
    DialogHarness h;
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
    DialogHarness english(Language::English);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(english.window.control(Id::RefNTBL));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(toUtf8(a->text(QAccessible::Description)), "\"\": \"\"");
}

// The enable rules as the fields are typed and left, one row per condition.
enum class Entry { File, Missing, Folder, FolderWithCond, Empty };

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
    const auto path = [&dir](Entry e, const std::string& name) -> std::string {
        switch (e) {
        case Entry::File: return dir.write(name, "x\n");
        case Entry::Missing: return dir.str(name);
        case Entry::Folder: return dir.mkdir(name);
        case Entry::FolderWithCond: dir.mkdir(name + "/COND"); return dir.str(name);
        case Entry::Empty: return "";
        }
        return "";
    };
    DialogHarness h;
    h.port.enableControl(Id::PreviwCndFile, true);
    ASSERT_TRUE(h.showActive());
    h.typeAndTab(Id::CutFile, path(c.cutFile, "cut.csv"));
    h.typeAndTab(Id::CalFile, path(c.calFile, "cal.csv"));
    // An empty folder field is left untouched: the file fields' rules have run with it.
    if (c.ntbl != Entry::Empty) h.typeAndTab(Id::NtblPath, path(c.ntbl, "ntbl"));

    EXPECT_EQ(h.enabled(Id::OpenCutFile), c.openCut);
    EXPECT_EQ(h.enabled(Id::OpenCalFile), c.openCal);
    EXPECT_EQ(h.enabled(Id::RegCndFile), c.reg);
    EXPECT_EQ(h.enabled(Id::PreviwCndFile), c.preview);
    EXPECT_TRUE(h.port.boxes.empty());
}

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
    h.typeInto(Id::CutFile, dir.str("gone.csv"));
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
    EXPECT_EQ(h.launcher.launched, (std::vector<std::string>{cutFile, calFile}));
}

TEST(MainDialog, OpenButtonsOpenTheTypedPathWithoutItsBlanks) {
    TempDir dir;
    const std::string cutFile = dir.write("cut.csv", "x\n");
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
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
    h.launcher.starts = false;
    ASSERT_TRUE(h.showActive());
    h.typeAndTab(Id::CutFile, cutFile);
    QTest::mouseClick(h.button(Id::OpenCutFile), Qt::LeftButton);
    EXPECT_EQ(h.launcher.launched, std::vector<std::string>{cutFile});
    ASSERT_EQ(h.port.boxIds(), std::vector<MessageId>{msg::CannotOpenFile});
    EXPECT_EQ(h.port.boxes[0].kind, BoxKind::Error);
}

// Drops synthesized as a file manager sends them, straight to a path field.
enum class Dropped { File, Folder, TwoFiles, RemoteUrl, FileOnAnotherHost, Text };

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
        mime.setUrls({QUrl(QStringLiteral("file://server") + toQString(file))});
        break;
    case Dropped::Text: mime.setText(toQString(file)); break;
    }
    const std::string path = c.what == Dropped::Folder ? folder : file;
    DialogHarness h;
    h.port.setControlText(c.field, "typed");
    QLineEdit* edit = h.edit(c.field);

    QDragEnterEvent enter(QPoint(5, 5), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    EXPECT_EQ(enter.isAccepted(), c.taken);
    QDragMoveEvent move(QPoint(8, 5), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &move);
    EXPECT_EQ(move.isAccepted(), c.taken);
    QDropEvent drop(QPointF(8, 5), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
    EXPECT_EQ(drop.isAccepted(), c.taken);

    EXPECT_EQ(h.text(c.field), c.taken ? path : "typed");
    if (c.taken) {
        EXPECT_NE(drop.dropAction(), Qt::MoveAction);  // the source keeps its file
    }
    EXPECT_EQ(h.enabled(Id::OpenCutFile), c.taken && c.field == Id::CutFile);
    EXPECT_EQ(h.dlg.ntblPath(), c.taken && c.field == Id::NtblPath ? path : "");
    EXPECT_TRUE(h.port.boxes.empty());
}

constexpr Qt::DropActions kFileManager = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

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
    h.typeInto(Id::CutFile, "/nowhere/cut.csv");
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
    h.edit(Id::CutFile)->setFocus();
    QTest::keyClick(h.edit(Id::CutFile), Qt::Key_Return);
    ASSERT_TRUE(h.waitForRegistration());
    EXPECT_EQ(h.port.boxIds(), std::vector<MessageId>{msg::NtblNoCond});
    EXPECT_EQ(h.port.focusAtBox, std::vector<std::string>{"RefNTBL"});
}

// Both input files and a machining-technology folder with COND, typed in.
class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.showActive());
        h.typeAndTab(Id::CutFile, dir.write("in/cond1.csv", kExampleCut));
        h.typeAndTab(Id::CalFile, dir.write("in/calc.csv", kExampleCalc));
        dir.mkdir("ntbl/COND");
        h.typeAndTab(Id::NtblPath, dir.str("ntbl"));
        ASSERT_TRUE(h.enabled(Id::RegCndFile));
    }
    std::string destination() const { return dir.str("ntbl/COND/STANDARD/ball/cond1.csv"); }

    TempDir dir;
    DialogHarness h;
};

TEST_F(Registration, EndsWithTheCompletionBoxAndTheFocusedPreview) {
    ASSERT_TRUE(h.clickRegister());

    ASSERT_EQ(h.port.boxIds(), std::vector<MessageId>{msg::Registered});
    EXPECT_EQ(h.port.boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(h.port.boxes[0].caption, "情報");
    EXPECT_EQ(h.port.boxes[0].text, "加工条件ファイルを登録しました。");
    EXPECT_TRUE(h.enabled(Id::PreviwCndFile));
    EXPECT_EQ(h.focusedName(), "PreviwCndFile");
    EXPECT_TRUE(std::filesystem::is_regular_file(destination()));

    QTest::mouseClick(h.button(Id::PreviwCndFile), Qt::LeftButton);
    EXPECT_EQ(h.launcher.launched, std::vector<std::string>{destination()});
}

TEST_F(Registration, AFailuresBoxCarriesTheFileTheLineAndTheReason) {
    const std::string cut = dir.write("in/cond1.csv", "\"TOOL_TYPE\",ball\nWORK_MAT,A\n1,2,3\n");
    ASSERT_TRUE(h.clickRegister());
    ASSERT_EQ(h.port.boxIds(), std::vector<MessageId>{msg::ToolTypeInvalid});
    const std::string reason =
        cut +
        ":1: TOOL_TYPE または WORK_MAT が行の先頭にありません。値は行の先頭から数えて読まれます: "
        "«\"TOOL_TYPE\",ball»";
    EXPECT_EQ(h.port.boxes[0].informativeText, reason);
    EXPECT_EQ(h.port.boxes[0].detailedText, reason);
}

TEST_F(Registration, NotesComeWithTheCompletionBox) {
    const std::string cut = dir.write("in/cond1.csv", std::string(kExampleCut) + "4.0, 10000, 1200\n");
    ASSERT_TRUE(h.clickRegister());
    ASSERT_EQ(h.port.boxIds(), std::vector<MessageId>{msg::Registered});
    const MessageBoxRequest& box = h.port.boxes[0];
    EXPECT_EQ(box.text, "加工条件ファイルを登録しました。");
    EXPECT_TRUE(box.warningIcon);
    const std::string note = cut + ":8: 項目 2 « 10000» に空白が含まれるため、この行は使われません";
    EXPECT_EQ(box.informativeText,
              "作成しました: " + destination() +
                  "\n書き込み: 3 セクション、10 レコード\n読み取りの注記が 1 件あります:\n" + note);
    EXPECT_EQ(box.detailedText, note);
    EXPECT_TRUE(h.enabled(Id::PreviwCndFile));
}

TEST_F(Registration, DeclinedOverwriteShowsNothingMoreAndKeepsTheFile) {
    ASSERT_TRUE(h.clickRegister());
    const std::string first = readFile(destination());
    h.port.answers.push_back(BoxAnswer::No);

    ASSERT_TRUE(h.clickRegister());

    EXPECT_EQ(h.port.boxIds(), (std::vector<MessageId>{msg::Registered, msg::OverwriteQuestion}));
    EXPECT_EQ(h.port.boxes[1].kind, BoxKind::Question);
    EXPECT_EQ(
        h.port.boxes[1].text,
        "登録先のフォルダには既に\"cond1.csv\"ファイルが存在します。\n現在のファイルに上書きしますか？");
    EXPECT_EQ(readFile(destination()), first);
    EXPECT_EQ(h.dlg.lastCondFilePath(), destination());
    EXPECT_TRUE(h.enabled(Id::PreviwCndFile));
}

TEST(MainDialog, BrowsingAFileFillsTheFieldAndEnablesItsOpenButton) {
    TempDir dir;
    const std::string chosen = dir.str("new.csv");  // need not exist
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    h.port.choices.push_back(chosen);
    QTest::mouseClick(h.button(Id::RefCutFile), Qt::LeftButton);

    ASSERT_EQ(h.port.fileRequests.size(), 1u);
    const std::vector<FileFilter> expected{{"CSV Files (*.csv)", {"*.csv"}}, {"全てのファイル (*.*)", {"*"}}};
    EXPECT_EQ(h.port.fileRequests[0].filters, expected);
    EXPECT_EQ(h.text(Id::CutFile), chosen);
    EXPECT_TRUE(h.enabled(Id::OpenCutFile));
}

TEST(MainDialog, EnglishFileChooserHasNoFilter) {
    DialogHarness h(Language::English);
    ASSERT_TRUE(h.showActive());
    h.port.choices.push_back(std::nullopt);
    QTest::mouseClick(h.button(Id::RefCalFile), Qt::LeftButton);
    ASSERT_EQ(h.port.fileRequests.size(), 1u);
    EXPECT_TRUE(h.port.fileRequests[0].filters.empty());
    EXPECT_EQ(h.text(Id::CalFile), "");
}

TEST(MainDialog, FolderBrowserRefusesWhatIsNoFolderWithNotice2001) {
    TempDir dir;
    const std::string ntbl = dir.mkdir("ntbl");
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    h.port.choices.push_back(dir.str("typed-but-missing"));
    h.port.choices.push_back(ntbl);
    QTest::mouseClick(h.button(Id::RefNTBL), Qt::LeftButton);

    ASSERT_EQ(h.port.folderRequests.size(), 1u);
    EXPECT_EQ(h.port.folderRequests[0].title, "加工技術ファイルのフォルダを指定してください");
    EXPECT_EQ(h.port.notices, std::vector<std::string>{"不正なフォルダが指示されました。"});
    EXPECT_EQ(h.text(Id::NtblPath), ntbl);
    EXPECT_EQ(h.dlg.ntblPath(), ntbl);
}

TEST(MainDialog, VersionItemOpensTheVersionBoxFromTheMenuAndF1) {
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    EXPECT_EQ(h.window.contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(h.window.actions().contains(h.window.versionAction()));
    h.window.versionAction()->trigger();
    QTest::keyClick(h.edit(Id::CutFile), Qt::Key_F1);
    EXPECT_EQ(h.port.versionBoxesShown, 2);
}

// The undo item in the window's menu, wired to the dialog: a registration
// over an existing file, then the item, gives back the old bytes and mode.
TEST(MainDialog, UndoItemPutsBackTheReplacedFile) {
    TempDir dir;
    UserHistory history;
    int error = 0;
    history.store = HistoryStore::open(dir.str("history"), {}, error);
    ASSERT_NE(history.store, nullptr) << error;
    const std::string destination = dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "[COND]\r\ntuned\r\n");
    ASSERT_EQ(0, ::chmod(destination.c_str(), 0640));
    DialogHarness h(Language::Japanese, &history);
    ASSERT_TRUE(h.showActive());
    h.port.setControlText(Id::CutFile, dir.write("in/cond1.csv", kExampleCut));
    h.port.setControlText(Id::CalFile, dir.write("in/calc.csv", kExampleCalc));
    h.port.setControlText(Id::NtblPath, dir.str("ntbl"));
    h.dlg.onKillFocusCutFile();
    h.dlg.onKillFocusCalFile();
    h.dlg.onKillFocusNtblPath();
    EXPECT_EQ(h.window.undoAction(), nullptr);
    // The register button as the user presses it: the work on the window's worker.
    ASSERT_TRUE(h.enabled(Id::RegCndFile));
    h.port.answers = {BoxAnswer::Yes};
    ASSERT_TRUE(h.clickRegister());
    EXPECT_EQ(h.port.boxes.back().textId, msg::Registered);
    ASSERT_NE(readFile(destination), "[COND]\r\ntuned\r\n");

    QAction* undo = h.window.undoAction();
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(h.window.actions().contains(undo));
    // Named by the version it puts back, kept a moment ago.
    const std::string item = toUtf8(undo->text());
    EXPECT_EQ(item.rfind("直前の登録を元に戻す(&U) (", 0), 0u) << item;
    EXPECT_TRUE(item.ends_with(" の版)")) << item;
    EXPECT_TRUE(undo->isEnabled());
    h.port.answers = {BoxAnswer::Yes};
    undo->trigger();
    EXPECT_EQ(h.port.boxes.back().textId, msg::Restored);
    EXPECT_EQ(readFile(destination), "[COND]\r\ntuned\r\n");
    struct stat st {};
    ASSERT_EQ(0, ::stat(destination.c_str(), &st));
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(undo->isEnabled());
}

// What the menu showed: its selected item and the face it is drawn in.
struct MenuSeen {
    QAction* active = nullptr;
    QString family;
};

// The actions of the menu that pops up while `act` runs; the menu is closed
// as soon as it shows. Empty when none showed within three seconds.
QList<QAction*> menuShownBy(const std::function<void()>& act, MenuSeen* seen = nullptr) {
    QList<QAction*> shown;
    bool done = false;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = menu->actions();
            if (seen != nullptr) *seen = {menu->activeAction(), QFontInfo(menu->font()).family()};
            menu->close();
            done = true;
        } else if (++ticks > 300) {
            done = true;
        }
        if (done) timer.stop();
    });
    timer.start(10);
    act();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    return shown;
}

enum class MenuKey { ShiftF10, MenuKey };

struct MenuCase {
    const char* name;
    Id focus;
    MenuKey key;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class WindowMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(WindowMenu, OpensFromTheKeyboardWhereverTheFocusIs) {
    const MenuCase& c = GetParam();
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    h.window.control(c.focus)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), h.window.control(c.focus));
    MenuSeen seen;
    const QList<QAction*> actions = menuShownBy(
        [&] {
            if (c.key == MenuKey::ShiftF10) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
            } else {
                // What the platform sends the window for the Menu key.
                QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(10, 10),
                                       h.window.mapToGlobal(QPoint(10, 10)));
                QApplication::sendEvent(h.window.windowHandle(), &menu);
            }
        },
        &seen);
    EXPECT_TRUE(actions.contains(h.window.versionAction()));
    // Enter chooses the first item at once; the menu is in the dialog's face.
    EXPECT_EQ(seen.active, actions.value(0));
    EXPECT_EQ(seen.family, QFontInfo(h.window.font()).family());
    // The menu leaves the window's focus where it was. (Whether the offscreen
    // platform makes the window active again after a popup is its own affair.)
    EXPECT_EQ(h.window.focusWidget(), h.window.control(c.focus));
    EXPECT_TRUE(h.port.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowMenu,
                         ::testing::Values(MenuCase{"ShiftF10InAField", Id::CutFile, MenuKey::ShiftF10},
                                           MenuCase{"MenuKeyInAField", Id::NtblPath, MenuKey::MenuKey},
                                           MenuCase{"ShiftF10OnAButton", Id::RefCalFile, MenuKey::ShiftF10},
                                           MenuCase{"MenuKeyOnAButton", Id::Close, MenuKey::MenuKey}),
                         [](const auto& row) { return std::string(row.param.name); });

// A fixed-size window: nothing to maximise or minimise, and no sizing border.
TEST(MainDialog, OffersNeitherMaximiseNorResizing) {
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    const Qt::WindowFlags flags = h.window.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinMaxButtonsHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(h.window.minimumSize(), h.window.maximumSize());
}

TEST(MainDialog, RightClickInAFieldKeepsTheFieldsOwnMenu) {
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    QLineEdit* field = h.edit(Id::CalFile);
    const QList<QAction*> actions = menuShownBy([&] {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(field, &click);
    });
    EXPECT_FALSE(actions.isEmpty());
    EXPECT_FALSE(actions.contains(h.window.versionAction()));
}

enum class Ending { Escape, CloseButton, CloseBox };

struct EndingCase {
    const char* name;
    Ending how;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class DialogEnds : public ::testing::TestWithParam<EndingCase> {};

TEST_P(DialogEnds, AtOnceWithoutAsking) {
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    h.typeInto(Id::CutFile, "/some/file.csv");
    switch (GetParam().how) {
    case Ending::Escape: QTest::keyClick(h.edit(Id::CutFile), Qt::Key_Escape); break;
    case Ending::CloseButton: QTest::mouseClick(h.button(Id::Close), Qt::LeftButton); break;
    case Ending::CloseBox: h.window.close(); break;
    }
    EXPECT_FALSE(h.window.isVisible());
    EXPECT_EQ(h.window.result(), QDialog::Rejected);
    EXPECT_TRUE(h.port.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, DialogEnds,
                         ::testing::Values(EndingCase{"Escape", Ending::Escape},
                                           EndingCase{"CloseButton", Ending::CloseButton},
                                           EndingCase{"CloseBox", Ending::CloseBox}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vorlix::testing
