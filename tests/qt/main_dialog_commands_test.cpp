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

// Both input files and a machining-technology folder with COND, typed in.
class Registration : public ::testing::Test {
protected:
    // Each field is tabbed out of because the enable rules run when a field is left. The register
    // button therefore goes live only after the third one. A failed assertion here keeps the test
    // body from running.
    void SetUp() override {
        ASSERT_TRUE(h.showActive());
        h.typeAndTab(Id::CutFile, dir.write("in/cond1.csv", kExampleCut));
        h.typeAndTab(Id::CalFile, dir.write("in/calc.csv", kExampleCalc));
        // Leaving the folder field does not look for COND, but registration does: without it the
        // run ends in the NtblNoCond box.
        dir.mkdir("ntbl/COND");
        h.typeAndTab(Id::NtblPath, dir.str("ntbl"));
        ASSERT_TRUE(h.enabled(Id::RegCndFile));
    }
    // Registration writes below COND and keeps the cut file's own name. SetUp makes only COND, so
    // the folders STANDARD and ball come from the registration itself.
    std::string destination() const { return dir.str("ntbl/COND/STANDARD/ball/cond1.csv"); }

    // Declared before the harness and so destroyed after it: the files outlast the dialog that
    // works on them.
    TempDir dir;
    DialogHarness h;
};

TEST_F(Registration, EndsWithTheCompletionBoxAndTheFocusedPreview) {
    ASSERT_TRUE(h.clickRegister());

    // An assertion and not an expectation, since the lines below index the first box.
    ASSERT_EQ(h.port.boxIds(), std::vector<MessageId>{msg::Registered});
    EXPECT_EQ(h.port.boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(h.port.boxes[0].caption, "情報");
    EXPECT_EQ(h.port.boxes[0].text, "加工条件ファイルを登録しました。");
    EXPECT_TRUE(h.enabled(Id::PreviwCndFile));
    EXPECT_EQ(h.focusedName(), "PreviwCndFile");
    EXPECT_TRUE(std::filesystem::is_regular_file(destination()));

    // The preview must open the registered copy, not the cut file that was typed in.
    QTest::mouseClick(h.button(Id::PreviwCndFile), Qt::LeftButton);
    EXPECT_EQ(h.launcher.launched, std::vector<std::string>{destination()});
}

TEST_F(Registration, AFailuresBoxCarriesTheFileTheLineAndTheReason) {
    // The field is not typed again. The file is rewritten under the same name, and registration
    // reads what is on disk when the button is pressed.
    const std::string cut = dir.write("in/cond1.csv", "\"TOOL_TYPE\",ball\nWORK_MAT,A\n1,2,3\n");
    ASSERT_TRUE(h.clickRegister());
    ASSERT_EQ(h.port.boxIds(), std::vector<MessageId>{msg::ToolTypeInvalid});
    const std::string reason =
        cut +
        ":1: TOOL_TYPE または WORK_MAT が行の先頭にありません。値は行の先頭から数えて読まれます: "
        "«\"TOOL_TYPE\",ball»";
    // A failure puts the same string in both places, unlike the completion box with notes, whose
    // informative text says more than its detailed text.
    EXPECT_EQ(h.port.boxes[0].informativeText, reason);
    EXPECT_EQ(h.port.boxes[0].detailedText, reason);
}

TEST_F(Registration, NotesComeWithTheCompletionBox) {
    // The blanks after the commas are the point of this row: it costs a note, while the
    // registration as a whole still succeeds.
    const std::string cut = dir.write("in/cond1.csv", std::string(kExampleCut) + "4.0, 10000, 1200\n");
    ASSERT_TRUE(h.clickRegister());
    ASSERT_EQ(h.port.boxIds(), std::vector<MessageId>{msg::Registered});
    const MessageBoxRequest& box = h.port.boxes[0];
    EXPECT_EQ(box.text, "加工条件ファイルを登録しました。");
    EXPECT_TRUE(box.warningIcon);
    const std::string note = cut + ":8: 項目 2 « 10000» に空白が含まれるため、この行は使われません";
    // The summary has four parts: the file created, the sections and records written, the number
    // of notes, and the notes themselves. Only the last part is repeated as detailed text.
    EXPECT_EQ(box.informativeText,
              "作成しました: " + destination() +
                  "\n書き込み: 3 セクション、10 レコード\n読み取りの注記が 1 件あります:\n" + note);
    EXPECT_EQ(box.detailedText, note);
    EXPECT_TRUE(h.enabled(Id::PreviwCndFile));
}

TEST_F(Registration, DeclinedOverwriteShowsNothingMoreAndKeepsTheFile) {
    ASSERT_TRUE(h.clickRegister());
    const std::string first = readFile(destination());
    // Queued after the first registration, which finds no file at the destination and asks
    // nothing. The second one takes this answer.
    h.port.answers.push_back(BoxAnswer::No);

    ASSERT_TRUE(h.clickRegister());

    // The list covers both runs: the completion box of the first and the question of the second. A
    // third entry would mean that declining had been reported as a result.
    EXPECT_EQ(h.port.boxIds(), (std::vector<MessageId>{msg::Registered, msg::OverwriteQuestion}));
    EXPECT_EQ(h.port.boxes[1].kind, BoxKind::Question);
    EXPECT_EQ(
        h.port.boxes[1].text,
        "登録先のフォルダには既に\"cond1.csv\"ファイルが存在します。\n現在のファイルに上書きしますか？");
    EXPECT_EQ(readFile(destination()), first);
    // The path of the first registration survives the declined one, so the preview still has a
    // file to open.
    EXPECT_EQ(h.dlg.lastCondFilePath(), destination());
    EXPECT_TRUE(h.enabled(Id::PreviwCndFile));
}

TEST(MainDialog, BrowsingAFileFillsTheFieldAndEnablesItsOpenButton) {
    TempDir dir;
    const std::string chosen = dir.str("new.csv");  // need not exist
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    // The port answers the chooser from this queue, so the click returns without a real dialog
    // waiting for a user.
    h.port.choices.push_back(chosen);
    QTest::mouseClick(h.button(Id::RefCutFile), Qt::LeftButton);

    ASSERT_EQ(h.port.fileRequests.size(), 1u);
    // The second filter reads *.* but matches with a bare *, because a pattern with a dot would
    // hide names that have none.
    const std::vector<FileFilter> expected{{"CSV Files (*.csv)", {"*.csv"}}, {"全てのファイル (*.*)", {"*"}}};
    EXPECT_EQ(h.port.fileRequests[0].filters, expected);
    EXPECT_EQ(h.text(Id::CutFile), chosen);
    // Enabled although the file does not exist. A missing path that is typed and left turns this
    // button off, but a chosen one is not put to that test.
    EXPECT_TRUE(h.enabled(Id::OpenCutFile));
}

TEST(MainDialog, EnglishFileChooserHasNoFilter) {
    DialogHarness h(Language::English);
    ASSERT_TRUE(h.showActive());
    // An empty choice stands for a cancelled chooser, which must leave the field as it was.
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
    // Two answers for one click: the first is refused with the notice, and the second is taken
    // when the question comes again.
    h.port.choices.push_back(dir.str("typed-but-missing"));
    h.port.choices.push_back(ntbl);
    QTest::mouseClick(h.button(Id::RefNTBL), Qt::LeftButton);

    // A single request although both answers are used up, so refusing and asking again happen
    // within the request and the dialog does not repeat it.
    ASSERT_EQ(h.port.folderRequests.size(), 1u);
    EXPECT_EQ(h.port.folderRequests[0].title, "加工技術ファイルのフォルダを指定してください");
    EXPECT_EQ(h.port.notices, std::vector<std::string>{"不正なフォルダが指示されました。"});
    EXPECT_EQ(h.text(Id::NtblPath), ntbl);
    EXPECT_EQ(h.dlg.ntblPath(), ntbl);
}

TEST(MainDialog, VersionItemOpensTheVersionBoxFromTheMenuAndF1) {
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    // With this policy Qt builds the context menu from the window's own action list, so an action
    // missing from that list would be missing from the menu.
    EXPECT_EQ(h.window.contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(h.window.actions().contains(h.window.versionAction()));
    h.window.versionAction()->trigger();
    // The key goes to a field and not to the window, since the shortcut has to work while a child
    // has the focus. Together with the trigger above that makes two boxes.
    QTest::keyClick(h.edit(Id::CutFile), Qt::Key_F1);
    EXPECT_EQ(h.port.versionBoxesShown, 2);
}

// The undo item in the window's menu, wired to the dialog: a registration
// over an existing file, then the item, gives back the old bytes and mode.
TEST(MainDialog, UndoItemPutsBackTheReplacedFile) {
    TempDir dir;
    // Must outlive the harness, which is given its address, so it is declared first.
    UserHistory history;
    int error = 0;
    history.store = HistoryStore::open(dir.str("history"), {}, error);
    ASSERT_NE(history.store, nullptr) << error;
    // Text that registration would not write by itself, so getting exactly these bytes back can
    // only be the work of the undo.
    const std::string destination = dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "[COND]\r\ntuned\r\n");
    ASSERT_EQ(0, ::chmod(destination.c_str(), 0640));
    DialogHarness h(Language::Japanese, &history);
    ASSERT_TRUE(h.showActive());
    // Text set through the port moves no focus, so the three handlers for leaving a field are
    // called by hand below. Without them the register button would stay disabled.
    h.port.setControlText(Id::CutFile, dir.write("in/cond1.csv", kExampleCut));
    h.port.setControlText(Id::CalFile, dir.write("in/calc.csv", kExampleCalc));
    h.port.setControlText(Id::NtblPath, dir.str("ntbl"));
    h.dlg.onKillFocusCutFile();
    h.dlg.onKillFocusCalFile();
    h.dlg.onKillFocusNtblPath();
    // The item does not exist until this window has registered something, even though a history is
    // open.
    EXPECT_EQ(h.window.undoAction(), nullptr);
    // The register button as the user presses it: the work on the window's worker.
    ASSERT_TRUE(h.enabled(Id::RegCndFile));
    // The destination already exists, so this registration asks before it overwrites.
    h.port.answers = {BoxAnswer::Yes};
    ASSERT_TRUE(h.clickRegister());
    EXPECT_EQ(h.port.boxes.back().textId, msg::Registered);
    // Shows that the file really was replaced. Otherwise the comparison after the undo would hold
    // even if the undo did nothing.
    ASSERT_NE(readFile(destination), "[COND]\r\ntuned\r\n");

    QAction* undo = h.window.undoAction();
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(h.window.actions().contains(undo));
    // Named by the version it puts back, kept a moment ago.
    const std::string item = toUtf8(undo->text());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text between prefix and suffix is left unchecked.
    EXPECT_EQ(item.rfind("直前の登録を元に戻す(&U) (", 0), 0u) << item;
    EXPECT_TRUE(item.ends_with(" の版)")) << item;
    EXPECT_TRUE(undo->isEnabled());
    h.port.answers = {BoxAnswer::Yes};
    undo->trigger();
    EXPECT_EQ(h.port.boxes.back().textId, msg::Restored);
    EXPECT_EQ(readFile(destination), "[COND]\r\ntuned\r\n");
    struct stat st {};
    ASSERT_EQ(0, ::stat(destination.c_str(), &st));
    // The mask drops the file type bits that st_mode also carries, leaving the permissions set
    // before the registration.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // After one undo the item stays in place but is greyed out, so the pointer taken earlier is
    // still good here.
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
    // The timer has to run before the action does: a menu with its own event loop would not let
    // the action return until something closed it.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Everything is read before the menu closes. Callers only compare these pointers and
            // never follow them, as a menu may take its actions along when it goes.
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
    // Longer than the timer's own limit of about 300 ticks of 10 ms, so with no menu the timer
    // gives up first and the caller gets an empty list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    return shown;
}

enum class MenuKey { ShiftF10, MenuKey };

struct MenuCase {
    const char* name;
    Id focus;
    MenuKey key;
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure instead of the
// bytes of the struct.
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
                // Sent to the QWindow and not to a widget, so that Qt itself picks the receiver as
                // it would for a real key press.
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

// Each key is tried on a field and on a button. A field has a context menu of its own, which must
// not win when the request comes from the keyboard.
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
    // This flag switches off Qt's default title bar buttons, so the close button has to be asked
    // for explicitly, as the next line checks.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(h.window.minimumSize(), h.window.maximumSize());
}

TEST(MainDialog, RightClickInAFieldKeepsTheFieldsOwnMenu) {
    DialogHarness h;
    ASSERT_TRUE(h.showActive());
    QLineEdit* field = h.edit(Id::CalFile);
    const QList<QAction*> actions = menuShownBy([&] {
        // Unlike the keyboard cases this goes straight to the field with a mouse reason. If the
        // field let it pass, it would travel up to the window and open the window's menu.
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
    // Leaves input in the dialog that was never registered, the situation in which a dialog might
    // ask before closing.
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
