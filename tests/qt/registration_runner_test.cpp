// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog_harness.h"
#include "example_inputs.h"
#include "held_reading_file_system.h"
#include "held_writing_file_system.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

using Id = ControlId;
using namespace std::chrono_literals;

constexpr Id kControls[] = {Id::CutFile,    Id::RefCutFile,    Id::OpenCutFile, Id::CalFile,
                            Id::RefCalFile, Id::OpenCalFile,   Id::NtblPath,    Id::RefNTBL,
                            Id::RegCndFile, Id::PreviwCndFile, Id::Close};

// Everything a person can see of the window after a registration, with the
// folder of the test taken out of the paths.
struct FinalState {
    std::vector<MessageId> boxes;
    std::vector<std::string> focusAtBox;
    std::vector<bool> enabled;
    std::string focused;
    std::string lastCondFile;
    std::string written;
    bool operator==(const FinalState&) const = default;
};

void PrintTo(const FinalState& s, std::ostream* os) {
    *os << "boxes";
    for (MessageId id : s.boxes) *os << ' ' << id;
    *os << ", focus at boxes";
    for (const std::string& f : s.focusAtBox) *os << ' ' << f;
    *os << ", focused " << s.focused << ", last " << s.lastCondFile << ", enabled";
    for (bool e : s.enabled) *os << ' ' << e;
}

FinalState finalState(const DialogHarness& h, const TempDir& dir) {
    FinalState s{h.port.boxIds(), h.port.focusAtBox, {}, h.focusedName(), h.dlg.lastCondFilePath(), {}};
    for (Id id : kControls) s.enabled.push_back(h.enabled(id));
    const std::string root = dir.str();
    if (s.lastCondFile.rfind(root, 0) == 0) s.lastCondFile.erase(0, root.size());
    const std::string destination = dir.str("ntbl/COND/STANDARD/ball/cond1.csv");
    if (std::filesystem::exists(destination)) s.written = readFile(destination);
    return s;
}

// Every progress dialog shown while a filter lives.
struct ProgressShows : QObject {
    ProgressShows() { QApplication::instance()->installEventFilter(this); }
    ~ProgressShows() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched) != nullptr) ++count;
        return false;
    }
    int count = 0;
};

// The inputs of one case in a folder of its own, typed into the window.
void typeInputs(DialogHarness& h, TempDir& dir, const std::string& cut, bool withCond) {
    h.typeAndTab(Id::CutFile, dir.write("in/cond1.csv", cut));
    h.typeAndTab(Id::CalFile, dir.write("in/calc.csv", kExampleCalc));
    dir.mkdir(withCond ? "ntbl/COND" : "ntbl");
    h.typeAndTab(Id::NtblPath, dir.str("ntbl"));
}

// The window with the worker ends exactly as the core dialog run on the
// window's thread does: the same boxes with the same focus, the same enabling
// and focus after, the same file. And a short run shows no progress dialog.
TEST(RegistrationOnAWorker, EndsAsTheSameRunOnTheWindowsThread) {
    struct Case {
        const char* name;
        std::string cut;
        bool withCond;
        const char* old;  // an existing condition file, or nullptr
        std::vector<BoxAnswer> answers;
    };
    const Case cases[] = {
        {"a new file", kExampleCut, true, nullptr, {}},
        {"replaced", kExampleCut, true, "old", {BoxAnswer::Yes}},
        {"kept", kExampleCut, true, "old", {BoxAnswer::No}},
        {"a bad row after the first block",
         "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,3\nWORK_MAT,B\n1,2,\"3\n",
         true,
         nullptr,
         {}},
        {"no COND", kExampleCut, false, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinalState states[2];
        for (int worker = 0; worker < 2; ++worker) {
            TempDir dir;
            DialogHarness h;
            ASSERT_TRUE(h.showActive());
            typeInputs(h, dir, c.cut, c.withCond);
            if (c.old != nullptr) dir.write("ntbl/COND/STANDARD/ball/cond1.csv", c.old);
            h.port.answers.assign(c.answers.begin(), c.answers.end());
            ProgressShows shows;
            if (worker == 1) {
                ASSERT_TRUE(h.clickRegister());
            } else {
                h.button(Id::RegCndFile)->setFocus(Qt::MouseFocusReason);
                (void)h.dlg.onRegCndFile();
            }
            EXPECT_EQ(shows.count, 0);
            EXPECT_TRUE(h.port.answers.empty());
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            states[worker] = finalState(h, dir);
        }
        EXPECT_EQ(states[1], states[0]);
    }
}

constexpr std::size_t kRows = 20000;
// Past the lines the window's thread reads itself, so that the worker waits there.
constexpr std::size_t kHeldLine = 10000;

// A cutting-condition file whose reading waits half-way until the test lets it go on.
class SlowRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < kRows; ++i) cut += std::to_string(1 + i % 9) + ",800,300\n";
        ASSERT_TRUE(h.showActive());
        typeInputs(h, dir, cut, true);
        ASSERT_TRUE(h.enabled(Id::RegCndFile));
    }
    std::string destination() const { return dir.str("ntbl/COND/STANDARD/ball/cond1.csv"); }

    // Waits for `done` while the window's thread runs its events.
    // Polls while the window's thread goes on with its events: the overwrite
    // question is shown there, and on few processors the reader reaches a held
    // line only once it has been answered.
    static bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < limit.count()) QTest::qWait(5);
        return done();
    }

    std::string cut = "TOOL_TYPE,ball\nWORK_MAT,A,B\n";
    TempDir dir;
    HeldReadingFileSystem files{"cond1.csv", kHeldLine};
    DialogHarness h{Language::Japanese, files};
};

TEST_F(SlowRegistration, BusyAtOnceProgressAfterHalfASecondAndTheOutcomeAsUsual) {
    QElapsedTimer sinceClick;
    sinceClick.start();
    QTest::mouseClick(h.button(Id::RegCndFile), Qt::LeftButton);
    ASSERT_TRUE(h.window.registration()->busy());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ASSERT_TRUE(within(10s, [&] { return files.waitUntilHeld(0ms); }));

    // No input reaches the window: no chooser opens, nothing is typed, Close
    // does not close, the focus stays. Clicks come as the display sends them, to the window.
    const auto clickOn = [&](Id id) {
        QTest::mouseClick(h.window.windowHandle(), Qt::LeftButton, {},
                          h.window.control(id)->mapTo(&h.window, QPoint(4, 4)));
    };
    clickOn(Id::RefCutFile);
    QTest::keyClick(h.edit(Id::CutFile), Qt::Key_X);
    clickOn(Id::Close);
    QTest::keyClick(&h.window, Qt::Key_Escape);
    EXPECT_EQ(h.focusedName(), "RegCndFile");
    EXPECT_TRUE(h.port.fileRequests.empty());
    EXPECT_EQ(h.text(Id::CutFile), dir.str("in/cond1.csv"));
    EXPECT_TRUE(h.window.isVisible());
    // Not greyed, so that a short run does not flicker.
    EXPECT_TRUE(h.enabled(Id::CutFile));
    EXPECT_TRUE(h.enabled(Id::RegCndFile));

    if (sinceClick.elapsed() < RegistrationRunner::kProgressDelayMs) {
        EXPECT_EQ(h.window.registration()->progressDialog(), nullptr);
    }
    ASSERT_TRUE(within(5s, [&] { return h.window.registration()->progressDialog() != nullptr; }));
    EXPECT_GE(sinceClick.elapsed(), RegistrationRunner::kProgressDelayMs);
    QProgressDialog* progress = h.window.registration()->progressDialog();
    EXPECT_GT(progress->value(), 0);
    EXPECT_LT(progress->value(), progress->maximum());
    EXPECT_EQ(toUtf8(progress->labelText()).rfind("切削条件ファイルを読み込んでいます: ", 0), 0u);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

    files.release();
    ASSERT_TRUE(h.waitForRegistration());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(h.port.boxIds(), std::vector<MessageId>{msg::Registered});
    EXPECT_EQ(h.port.focusAtBox, std::vector<std::string>{"RegCndFile"});  // as without a worker
    EXPECT_EQ(h.focusedName(), "PreviwCndFile");
    EXPECT_EQ(h.dlg.lastCondFilePath(), destination());
    EXPECT_EQ(h.window.registration()->progressDialog(), nullptr);

    // The same bytes as a run with nothing held, on the caller's thread.
    TempDir other;
    other.mkdir("ntbl/COND");
    PosixFileSystem disk;
    CalcTable table{};
    const CommandOutcome direct = RegistrationCommand(disk).run(
        {other.write("in/cond1.csv", cut), other.write("in/calc.csv", kExampleCalc), other.str("ntbl")},
        table, [](const std::string&) { return true; });
    ASSERT_EQ(direct.stage(), Stage::Completed);
    EXPECT_EQ(readFile(destination()), readFile(other.str("ntbl/COND/STANDARD/ball/cond1.csv")));
}

TEST_F(SlowRegistration, CancelKeepsTheOldFileLeavesNothingAndSaysSo) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    h.port.answers.push_back(BoxAnswer::Yes);
    QTest::mouseClick(h.button(Id::RegCndFile), Qt::LeftButton);
    ASSERT_TRUE(within(10s, [&] { return files.waitUntilHeld(0ms); }));
    ASSERT_TRUE(within(5s, [&] { return h.window.registration()->progressDialog() != nullptr; }));
    QPushButton* cancel = h.window.registration()->progressDialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(toUtf8(cancel->text()), "キャンセル");
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Gone at once, and not back while the stopped work is still held.
    QTest::qWait(200);
    EXPECT_EQ(h.window.registration()->progressDialog(), nullptr);
    EXPECT_TRUE(h.window.registration()->busy());
    files.release();
    ASSERT_TRUE(h.waitForRegistration());

    // After it only the word that nothing was replaced.
    ASSERT_EQ(h.port.boxIds(), (std::vector<MessageId>{msg::OverwriteQuestion, 0}));
    EXPECT_EQ(h.port.boxes[1].kind, BoxKind::Information);
    EXPECT_EQ(h.port.boxes[1].text, "登録を中止しました。加工条件ファイルは置き換えていません。");
    EXPECT_EQ(readFile(destination()), "old");
    EXPECT_EQ(listFolder(dir.str("ntbl/COND/STANDARD/ball")), std::vector<std::string>{"cond1.csv"});
    EXPECT_EQ(h.dlg.lastCondFilePath(), "");
    EXPECT_FALSE(h.enabled(Id::PreviwCndFile));
    EXPECT_EQ(h.focusedName(), "RegCndFile");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(h.window.isVisible());
}

TEST_F(SlowRegistration, ClosingTheWindowStopsTheWorkThenCloses) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    h.port.answers.push_back(BoxAnswer::Yes);
    QTest::mouseClick(h.button(Id::RegCndFile), Qt::LeftButton);
    ASSERT_TRUE(within(5s, [&] { return !h.port.boxes.empty(); }));
    ASSERT_TRUE(within(10s, [&] { return files.waitUntilHeld(0ms); }));
    h.window.close();  // the close box
    EXPECT_TRUE(h.window.isVisible());
    files.release();
    ASSERT_TRUE(h.waitForRegistration());
    EXPECT_FALSE(h.window.isVisible());
    ASSERT_EQ(h.port.boxIds(), (std::vector<MessageId>{msg::OverwriteQuestion, 0}));
    EXPECT_EQ(h.port.boxes[1].text, "登録を中止しました。加工条件ファイルは置き換えていません。");
    EXPECT_EQ(readFile(destination()), "old");
    EXPECT_EQ(listFolder(dir.str("ntbl/COND/STANDARD/ball")), std::vector<std::string>{"cond1.csv"});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The bar is the whole work: held in the writing, after the reading ended,
// it stands in its second half and says it is writing the condition file.
TEST(RegistrationProgress, TheWritingIsTheSecondHalfOfTheBar) {
    std::string cut = "TOOL_TYPE,ball\nWORK_MAT,A,B\n";
    for (std::size_t i = 0; i < 20000; ++i) cut += std::to_string(1 + i % 9) + ",800,300\n";
    TempDir dir;
    HeldWritingFileSystem files{2u << 20};
    DialogHarness h{Language::Japanese, files};
    ASSERT_TRUE(h.showActive());
    typeInputs(h, dir, cut, true);
    QTest::mouseClick(h.button(Id::RegCndFile), Qt::LeftButton);
    QElapsedTimer clock;
    clock.start();
    while (!files.waitUntilHeld(0ms) && clock.elapsed() < 10000) QTest::qWait(5);
    ASSERT_TRUE(files.waitUntilHeld(0ms));
    while (h.window.registration()->progressDialog() == nullptr && clock.elapsed() < 15000) QTest::qWait(5);
    QProgressDialog* progress = h.window.registration()->progressDialog();
    ASSERT_NE(progress, nullptr);
    QTest::qWait(100);  // a tick of the bar after the hold
    EXPECT_EQ(toUtf8(progress->labelText()).rfind("加工条件ファイルを書き込んでいます: ", 0), 0u)
        << toUtf8(progress->labelText());
    EXPECT_GT(progress->value(), progress->maximum() / 2);
    EXPECT_LT(progress->value(), progress->maximum());
    files.release();
    ASSERT_TRUE(h.waitForRegistration());
    EXPECT_EQ(h.port.boxIds(), std::vector<MessageId>{msg::Registered});
}

}  // namespace
}  // namespace vorlix::testing
