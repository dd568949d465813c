// SPDX-License-Identifier: MIT
#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTreeView>
#include <QTest>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "about_dlg.h"
#include "main_dialog.h"
#include "modal_answer.h"
#include "qt_text.h"
#include "qt_window_port.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

// Drives the window port and the file and folder dialogs through real widgets on the offscreen
// display and checks what a user would see and what the caller gets back. A box blocks the call
// that shows it, so each of these tests arms whenModalShows first, then makes the call; the lambda
// copies what it needs from the box into locals of the test and ends the box, and the expectations
// after the call compare the copies. The file and folder dialogs are not run modally: the tests
// select a name, call accept and read the result.
struct BoxCase {
    const char* name;
    BoxKind kind;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton press;  // NoButton: Escape
    BoxAnswer answer;
};

// Makes googletest name the case in a failure message instead of dumping the bytes of the struct.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class PortMessageBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(PortMessageBox, ShowsKindCaptionTextAndReturnsThePress) {
    const BoxCase& c = GetParam();
    MainDialog window;
    QtWindowPort port(window, Language::Japanese);
    QString title, text;
    // Starts on a value other than the expected PlainText, so that a box that was never read
    // cannot pass the check below.
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* owner = nullptr;
    QString family;
    whenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed assertion returns from the lambda, not from the test; whenModalShows then finds
        // the box still open and closes it, so messageBox can return.
        ASSERT_NE(box, nullptr);
        family = QFontInfo(box->font()).family();
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        icon = box->icon();
        buttons = box->standardButtons();
        owner = box->parentWidget();
        // A question box has Yes and No but no Cancel, so Escape has to come back as
        // BoxAnswer::No, as in the case QuestionEscapeIsNo.
        if (c.press == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(c.press)->click();
    });
    // Returns after the lambda has ended the box, so the locals it captured by reference are still
    // alive when it runs. The last field is false here and the icon follows the kind; the details
    // test passes true and expects the warning icon instead.
    const BoxAnswer answer =
        port.messageBox({c.kind, msg::Registered, "キャプション", "一行目\n<b>二行目</b>", {}, {}, false});

    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(toUtf8(title), "キャプション");
    EXPECT_EQ(toUtf8(text), "一行目\n<b>二行目</b>");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(owner, &window);
    // One face for the dialog and its boxes.
    EXPECT_EQ(family, QFontInfo(window.font()).family());
}

// The name of each row becomes the end of the test's name, so it must be unique within the suite
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PortMessageBox,
    ::testing::Values(BoxCase{"Error", BoxKind::Error, QMessageBox::Critical, QMessageBox::Ok,
                              QMessageBox::Ok, BoxAnswer::Ok},
                      BoxCase{"Information", BoxKind::Information, QMessageBox::Information, QMessageBox::Ok,
                              QMessageBox::Ok, BoxAnswer::Ok},
                      BoxCase{"QuestionYes", BoxKind::Question, QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, BoxAnswer::Yes},
                      BoxCase{"QuestionNo", BoxKind::Question, QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No, BoxAnswer::No},
                      BoxCase{"QuestionEscapeIsNo", BoxKind::Question, QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton, BoxAnswer::No}),
    [](const auto& row) { return std::string(row.param.name); });

// Where and why beneath the text, as plain text; the notes behind "Show Details";
// an information box about notes with a warning icon.
TEST(PortMessageBoxDetails, ShowInformativeTextDetailsAndTheWarningIcon) {
    MainDialog window;
    QtWindowPort port(window, Language::Japanese);
    QString informative, details;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        informative = box->informativeText();
        details = box->detailedText();
        icon = box->icon();
        // Finds Qt's own label by its object name. If no label has that name, the format stays
        // AutoText and the check for PlainText fails rather than passing unseen.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            format = label->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    // The folder name holds markup on purpose: shown as rich text, the path would lose its <b> and
    // turn bold. The informative text carries the first note, the details both.
    port.messageBox({BoxKind::Information, msg::Registered, "情報", "加工条件ファイルを登録しました。",
                     "/data/<b>cut</b>.csv:3: 注記", "/data/<b>cut</b>.csv:3: 注記\n/data/calc.csv:2: 注記",
                     true});
    EXPECT_EQ(toUtf8(informative), "/data/<b>cut</b>.csv:3: 注記");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(toUtf8(details), "/data/<b>cut</b>.csv:3: 注記\n/data/calc.csv:2: 注記");
    EXPECT_EQ(icon, QMessageBox::Warning);
}

TEST(PortNotice, IsCaptionedWithTheProgramNameWithoutIcon) {
    MainDialog window;
    QtWindowPort port(window, Language::Japanese);
    QString title, text;
    // The expected value is NoIcon, so this starts on a different one.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    whenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    port.applicationNotice("不正なフォルダが指示されました。");
    EXPECT_EQ(title, QApplication::applicationName());
    EXPECT_EQ(toUtf8(text), "不正なフォルダが指示されました。");
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, QMessageBox::Ok);
}

// A caption, given as the program name, and a notice text. In two of the cases the text is just a
// pair of quote characters, far narrower than the caption, so the text alone would not make the
// box wide enough.
struct NoticeWidthCase {
    const char* name;
    const char* programName;
    const char* text;
};

void PrintTo(const NoticeWidthCase& c, std::ostream* os) { *os << c.name; }

class PortNoticeWidth : public ::testing::TestWithParam<NoticeWidthCase> {};

// The title bar shows the caption beside the window's icon and buttons: the
// box must leave room for all of them, however short its text.
TEST_P(PortNoticeWidth, LeavesRoomForTheCaptionInTheTitleBar) {
    const NoticeWidthCase& c = GetParam();
    // The application name belongs to the whole process and other tests read it, so it is put back
    // as soon as the box has closed.
    const QString program = QApplication::applicationName();
    QApplication::setApplicationName(QString::fromUtf8(c.programName));
    QString title;
    // Stays 0 when no box is read, which fails the width check.
    int width = 0;
    whenModalShows([&](QWidget* modal) {
        title = modal->windowTitle();
        width = modal->width();
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    showApplicationNotice(QString::fromUtf8(c.text));
    QApplication::setApplicationName(program);

    EXPECT_EQ(toUtf8(title), c.programName);
    QFont captionFont = QApplication::font();
    captionFont.setBold(true);
    // Worked through: a caption 60 px wide with a font height of 16 px needs a box of at least 60
    // + 5 * 16 = 140 px.
    const QFontMetrics metrics(captionFont);
    // Beside the caption at the least the window's icon and its minimise,
    // maximise and close buttons, each a square as high as the title bar,
    // which is a line of text and its padding (openbox: 16 px squares and
    // 84 px in all around a 13 px line).
    EXPECT_GE(width, metrics.horizontalAdvance(title) + 5 * metrics.height()) << "width " << width;
}

INSTANTIATE_TEST_SUITE_P(
    Captions, PortNoticeWidth,
    ::testing::Values(NoticeWidthCase{"EnglishAlreadyRunning", "vorlix", "\"\""},
                      NoticeWidthCase{"LongProgramName", "vorlix-started-under-a-much-longer-program-name",
                                      "\"\""},
                      NoticeWidthCase{"JapaneseAlreadyRunning", "vorlix",
                                      "既に起動されています。\nこのアプリケーションは多重起動できません。"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PortVersionBox, IsTheVersionBoxOfTheLanguage) {
    MainDialog window;
    QtWindowPort port(window, Language::English);
    QString title;
    whenModalShows([&](QWidget* modal) {
        // Expects rather than asserts, so that a box of the wrong type is still closed by the
        // Escape below.
        EXPECT_NE(qobject_cast<CAboutDlg*>(modal), nullptr);
        title = modal->windowTitle();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    port.showVersionBox();
    EXPECT_EQ(title, QStringLiteral("Version information of Vorlix"));
}

TEST(PortControls, CarryUtf8TextBothWays) {
    MainDialog window;
    QtWindowPort port(window, Language::Japanese);
    const std::string path = "/データ/切削 条件.csv";
    port.setControlText(ControlId::CutFile, path);
    EXPECT_EQ(qobject_cast<QLineEdit*>(window.control(ControlId::CutFile))->text(), toQString(path));
    EXPECT_EQ(port.controlText(ControlId::CutFile), path);
    // QLineEdit::setText leaves the cursor at the end, which scrolls a long path to its tail; the
    // port has to move it back so that the start of the path shows.
    EXPECT_EQ(qobject_cast<QLineEdit*>(window.control(ControlId::CutFile))->cursorPosition(), 0);
    port.setControlText(ControlId::RefCutFile, "参照");
    EXPECT_EQ(port.controlText(ControlId::RefCutFile), "参照");
    port.setControlText(ControlId::CutFileLabel, "切削条件ファイル");
    EXPECT_EQ(port.controlText(ControlId::CutFileLabel), "切削条件ファイル");
    port.setTitle("加工条件登録ツール");
    EXPECT_EQ(toUtf8(window.windowTitle()), "加工条件登録ツール");
}

TEST(PortControls, EnabledStateReadsBackAsSetWhateverTheWindow) {
    MainDialog window;
    QtWindowPort port(window, Language::Japanese);
    port.enableControl(ControlId::RegCndFile, false);
    EXPECT_FALSE(port.isControlEnabled(ControlId::RegCndFile));
    port.enableControl(ControlId::RegCndFile, true);
    window.setEnabled(false);  // as while a modal box blocks it
    // QWidget::isEnabled() would be false here, because a disabled parent disables its children.
    // The port must report the control's own setting instead.
    EXPECT_TRUE(port.isControlEnabled(ControlId::RegCndFile));
}

TEST(QtNameFilters, KeepTheDescriptionAndAppendThePatterns) {
    const std::vector<FileFilter> filters{
        {"CSV Files (*.csv)", {"*.csv"}}, {"全てのファイル (*.*)", {"*"}}, {"Tables", {"*.csv", "*.txt"}}};
    // Qt takes the patterns from the last parentheses, so they are appended even where the
    // description already ends in some: "CSV Files (*.csv)" becomes "CSV Files (*.csv) (*.csv)".
    // Several patterns are joined by a space.
    const QStringList expected{QStringLiteral("CSV Files (*.csv) (*.csv)"),
                               QStringLiteral("全てのファイル (*.*) (*)"),
                               QStringLiteral("Tables (*.csv *.txt)")};
    EXPECT_EQ(qtNameFilters(filters), expected);
}

TEST(OpenFileDialog, OpensOnTheStartFolderWithTheFiltersAndTakesANewName) {
    TempDir dir;
    OpenFileDialog dialog(nullptr,
                          {{{"CSV Files (*.csv)", {"*.csv"}}, {"全てのファイル (*.*)", {"*"}}}, dir.str()});
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    // AnyFile lets the dialog accept a name that does not exist yet, as new.csv below.
    EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
    // Hides the appended patterns from the list, which leaves the description with its own
    // parentheses.
    EXPECT_TRUE(dialog.testOption(QFileDialog::HideNameFilterDetails));
    EXPECT_EQ(dialog.nameFilters().size(), 2);
    // What the user reads is each description as the catalogue gives it.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    // The combo box is found by the object name Qt's own dialog gives it; a native dialog would
    // have none.
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(toUtf8(types->itemText(0)), "CSV Files (*.csv)");
    EXPECT_EQ(toUtf8(types->itemText(1)), "全てのファイル (*.*)");
    EXPECT_EQ(toUtf8(dialog.directory().absolutePath()), dir.str());

    dialog.selectFile(toQString(dir.str("new.csv")));
    // QFileDialog declares accept() protected, but it is public in QDialog; the call is virtual,
    // so the file dialog's override still runs.
    static_cast<QDialog&>(dialog).accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles(), QStringList{toQString(dir.str("new.csv"))});
}

// In the dialog's face, and wide enough that every column shows its title
// whole: the size, type and date columns were cut to "2…ト".
TEST(FileDialogs, TakeTheDialogsFaceAndShowEveryColumnWhole) {
    TempDir dir;
    MainDialog window;
    OpenFileDialog files(&window, {{{"CSV Files (*.csv)", {"*.csv"}}}, dir.str()});
    FolderDialog folders(&window, {"加工技術ファイルのフォルダを指定してください", dir.str(), {}});
    for (QFileDialog* dialog : {static_cast<QFileDialog*>(&files), static_cast<QFileDialog*>(&folders)}) {
        SCOPED_TRACE(dialog->metaObject()->className());
        // QFontInfo gives the family really used after font matching, not the one asked for.
        EXPECT_EQ(QFontInfo(dialog->font()).family(), QFontInfo(window.font()).family());
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        const QHeaderView* header = view->header();
        // Name, size, type and date.
        ASSERT_GE(header->count(), 4);
        int total = 0;
        for (int i = 0; i < header->count(); ++i) {
            // The size hint is the width a column's title needs; a narrower section would cut it
            // short.
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i)) << "column " << i;
            total += header->sectionSize(i);
        }
        // Columns of 200, 80, 80 and 120 px would need a dialog wider than 480 px, or the last
        // would be pushed out of sight.
        EXPECT_GT(dialog->width(), total);
    }
}

TEST(FolderDialog, KeepsOpenForWhatTheRequestRefuses) {
    TempDir dir;
    const std::string good = dir.mkdir("ntbl");
    std::vector<std::string> asked;
    // The check stands in for the caller's rule: it accepts one folder and records each path it is
    // asked about. It holds references to asked and good, which are declared before the dialog and
    // so outlive it.
    FolderChooserRequest request{"加工技術ファイルのフォルダを指定してください", dir.str(),
                                 [&](const std::string& f) {
                                     asked.push_back(f);
                                     return f == good;
                                 }};
    FolderDialog dialog(nullptr, request);
    EXPECT_EQ(toUtf8(dialog.windowTitle()), request.title);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));

    dialog.selectFile(toQString(dir.str("missing")));
    // The check returns false for this folder, so accept() must leave the dialog without an
    // accepted result and ready for another choice.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    dialog.selectFile(toQString(good));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // One question for each accept, in order and with the full path. The folder that does not
    // exist is put to the check too, so the refusal is the request's and not the dialog's own.
    EXPECT_EQ(asked, (std::vector<std::string>{dir.str("missing"), good}));
}

}  // namespace
}  // namespace vorlix::testing
