// SPDX-License-Identifier: MIT
#include <QAction>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog_harness.h"
#include "example_inputs.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

using Id = ControlId;

// The condition file a registration replaces: tuned by hand.
const std::string kOld = "[COND]\r\nwork-mat=TUNED\r\n";

// kExampleCalc with the blank row a spreadsheet writes after its first data
// row: every row below moves down by one, and no column keeps rows 1-8.
std::string shiftedCalc() {
    std::string calc = kExampleCalc;
    const std::size_t second = calc.find("cutfeed");
    return calc.insert(second, ",,,,,,\n");
}

// The window over real files: inputs typed in, an old condition file in
// place, the history (when given) in the scratch folder.
struct Told {
    explicit Told(Language language = Language::Japanese, const HistoryLimits* limits = nullptr,
                  const std::string& calc = kExampleCalc)
        : h(language, limits != nullptr ? &history : nullptr) {
        if (limits != nullptr) {
            int error = 0;
            HistoryOptions options;
            options.limits = *limits;
            history.store = HistoryStore::open(dir.str("history"), options, error);
            EXPECT_NE(history.store, nullptr) << error;
        }
        old = dir.write("ntbl/COND/STANDARD/ball/cond1.csv", kOld);
        calFile = dir.write("in/calc.csv", calc);
        EXPECT_TRUE(h.showActive());
        h.port.setControlText(Id::CutFile, dir.write("in/cond1.csv", kExampleCut));
        h.port.setControlText(Id::CalFile, calFile);
        h.port.setControlText(Id::NtblPath, dir.str("ntbl"));
        h.dlg.onKillFocusCutFile();
        h.dlg.onKillFocusCalFile();
        h.dlg.onKillFocusNtblPath();
        EXPECT_TRUE(h.enabled(Id::RegCndFile));
    }
    std::vector<std::string> informativeLines(std::size_t box) const {
        std::vector<std::string> lines;
        const std::string& text = h.port.boxes.at(box).informativeText;
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }

    TempDir dir;  // first: it outlives the history kept in it
    UserHistory history;
    DialogHarness h;
    std::string old;
    std::string calFile;
};

// The shifted calculation file's notes are in the question, before the good
// file is replaced; No keeps it and nothing follows.
TEST(ToldBeforeReplacing, TheCalculationNotesComeWithTheOverwriteQuestion) {
    Told t(Language::Japanese, nullptr, shiftedCalc());
    t.h.port.answers = {BoxAnswer::No};
    ASSERT_TRUE(t.h.clickRegister());

    ASSERT_EQ(t.h.port.boxIds(), std::vector<MessageId>{msg::OverwriteQuestion});
    const MessageBoxRequest& box = t.h.port.boxes[0];
    EXPECT_EQ(
        box.text,
        "登録先のフォルダには既に\"cond1.csv\"ファイルが存在します。\n現在のファイルに上書きしますか？");
    const std::vector<std::string> lines = t.informativeLines(0);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "登録先: " + t.old);
    EXPECT_EQ(lines[1].rfind("読み取りの注記が ", 0), 0u) << lines[1];
    // The blank row itself, at line 3, first of the notes.
    EXPECT_EQ(lines[2].rfind(t.calFile + ":3: ", 0), 0u) << lines[2];
    EXPECT_EQ(box.detailedText.rfind(lines[2], 0), 0u);
    EXPECT_NE(box.detailedText.find(t.calFile + ":4: "), std::string::npos);  // a shifted label
    EXPECT_EQ(readFile(t.old), kOld);
}

// Over the history's limit the question says the replacement cannot be
// undone, in both sets (the English one beneath its "" text).
TEST(ToldBeforeReplacing, AFileOverTheHistoryLimitIsToldToBeFinal) {
    const HistoryLimits tiny{10, 8};
    struct Case {
        Language language;
        const char* line;
    };
    for (const Case& c : {Case{Language::Japanese, "この置き換えは元に戻せません: "},
                          Case{Language::English, "This replacement cannot be undone: "}}) {
        SCOPED_TRACE(c.line);
        Told t(c.language, &tiny);
        t.h.port.answers = {BoxAnswer::Yes};
        ASSERT_TRUE(t.h.clickRegister());
        ASSERT_EQ(t.h.port.boxIds(),
                  (std::vector<MessageId>{msg::OverwriteQuestion, msg::Registered, msg::VersionNotKept}));
        const std::vector<std::string> lines = t.informativeLines(0);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].rfind(c.line, 0), 0u) << lines[1];
        // Under the limit nothing of the kind is said.
        const HistoryLimits roomy{};
        Told kept(c.language, &roomy);
        kept.h.port.answers = {BoxAnswer::Yes};
        ASSERT_TRUE(kept.h.clickRegister());
        EXPECT_EQ(kept.informativeLines(0).size(), 1u);
    }
}

// 2102 keeps its text and tells what was done where: replaced, kept as version 1.
TEST(ToldAfterwards, TheCompletionBoxNamesThePathAndTheVersionKept) {
    struct Case {
        Language language;
        const char* text;
        const char* replaced;
        const char* written;
    };
    const HistoryLimits limits{};
    for (const Case& c :
         {Case{Language::Japanese, "加工条件ファイルを登録しました。",
               "置き換えました (前のファイルは履歴の版 1): ", "書き込み: 3 セクション、10 レコード"},
          Case{Language::English, "\"\"",
               "Replaced (kept as version 1): ", "Written: 3 sections, 10 records"}}) {
        SCOPED_TRACE(c.replaced);
        Told t(c.language, &limits);
        t.h.port.answers = {BoxAnswer::Yes};
        ASSERT_TRUE(t.h.clickRegister());
        ASSERT_EQ(t.h.port.boxIds(), (std::vector<MessageId>{msg::OverwriteQuestion, msg::Registered}));
        EXPECT_EQ(t.h.port.boxes[1].text, c.text);
        EXPECT_EQ(t.informativeLines(1), (std::vector<std::string>{c.replaced + t.old, c.written}));
        EXPECT_EQ(readFile(t.old), exampleOutput());
    }
}

// 2012 names the file, and each program tried with why it did not open it.
TEST(ToldAfterwards, CannotOpenNamesTheFileAndWhyEachProgramFailed) {
    Told t;
    t.h.launcher.starts = false;
    t.h.launcher.failures = {{"org.example.Sheets.desktop", LaunchEnd::ExitStatus, 3, {}},
                             {"org.example.Text.desktop", LaunchEnd::NotStarted, 0, "no terminal"},
                             {"mousepad", LaunchEnd::Signal, 11, {}}};
    QTest::mouseClick(t.h.button(Id::OpenCalFile), Qt::LeftButton);
    ASSERT_EQ(t.h.port.boxIds(), std::vector<MessageId>{msg::CannotOpenFile});
    EXPECT_EQ(t.h.port.boxes[0].text, "ファイルを開けません。");
    EXPECT_EQ(t.informativeLines(0), (std::vector<std::string>{
                                         t.calFile,
                                         "試したプログラム:",
                                         "org.example.Sheets.desktop: 終了コード 3 ですぐに終わりました",
                                         "org.example.Text.desktop: 起動できませんでした (no terminal)",
                                         "mousepad: シグナル 11 ですぐに終わりました",
                                     }));
    // A file gone since it was accepted: its name and the system's reason.
    std::filesystem::remove(t.calFile);
    QTest::mouseClick(t.h.button(Id::OpenCalFile), Qt::LeftButton);
    ASSERT_EQ(t.h.port.boxes.size(), 2u);
    EXPECT_EQ(t.informativeLines(1),
              std::vector<std::string>{t.calFile + ": ファイルまたはフォルダがありません"});
}

// The undo item names the time of the version it puts back; the redo item
// then puts the undone file back, itself a version.
TEST(ToldUndo, TheItemsNameTheirVersionAndRedoPutsTheUndoneFileBack) {
    const HistoryLimits limits{};
    Told t(Language::Japanese, &limits);
    t.h.port.answers = {BoxAnswer::Yes};
    ASSERT_TRUE(t.h.clickRegister());
    const HistoryListing kept = t.history.store->list(t.old);
    ASSERT_EQ(kept.versions.size(), 1u);
    const auto seconds = static_cast<std::time_t>(kept.versions[0].record.timeNs / 1000000000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char time[16] = {};
    std::strftime(time, sizeof time, "%H:%M:%S", &local);

    QAction* undo = t.h.window.undoAction();
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(toUtf8(undo->text()), std::string("直前の登録を元に戻す(&U) (") + time + " の版)");
    EXPECT_EQ(t.h.window.redoAction(), nullptr);
    t.h.port.answers = {BoxAnswer::Yes};
    undo->trigger();
    EXPECT_EQ(t.h.port.boxIds().back(), msg::Restored);
    const std::vector<std::string> asked = t.informativeLines(2);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "登録先: " + t.old);
    EXPECT_TRUE(asked[1].ends_with(std::string(time) + " (" + std::to_string(kOld.size()) + " バイト)"))
        << asked[1];
    EXPECT_EQ(readFile(t.old), kOld);

    QAction* redo = t.h.window.redoAction();
    ASSERT_NE(redo, nullptr);
    EXPECT_TRUE(t.h.window.actions().contains(redo));
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_FALSE(undo->isEnabled());
    t.h.port.answers = {BoxAnswer::Yes};
    redo->trigger();
    EXPECT_EQ(readFile(t.old), exampleOutput());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_TRUE(undo->isEnabled());
}

}  // namespace
}  // namespace vorlix::testing
