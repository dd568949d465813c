// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

#include "dialog_fixture.h"
#include "example_output.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

// Expected bytes of a registration run on the fixture's default inputs: one section per work
// material, in order. The CRLF line ends and the three decimals are part of the comparison, so a
// change in number formatting breaks the tests that compare the whole file.
const std::string kExampleOutput =
    exampleSection("MAT-A") + exampleSection("MAT-B") +
    "[COND]\r\nwork-mat=MAT-C\r\nprcscls=4\r\ndown-flag=0\r\npitch-flag=0\r\n"
    "#cut-cond,cut-dia,tls-tukilen,spindl,cutfeed,aprfeed,extfeed,pfdfeed,sldfeed,slowdnhgt\r\n"
    "nc-cond,3.000,9.000,320,90.000,45.000,180.000,27.000,135.000,0.750\r\n"
    "#cal-cond,cut-dia,tls-tukilen,d-pitch,h-pitch,scltol,thick\r\n"
    "cal-cond,3.000,9.000,0.300,0.150,0.010,0.200\r\n";

using Registration = DialogFixture;

TEST_F(Registration, WholeCommandWritesTheFileAndOffersThePreview) {
    const CommandOutcome outcome = dlg.runRegistrationCommand();
    EXPECT_EQ(outcome.stage, CommandOutcome::Stage::Completed);
    EXPECT_EQ(readFile(destination()), kExampleOutput);
    EXPECT_EQ(dlg.lastCondFilePath(), destination());
    // The table is back to its initial value once the command ends, so nothing read for one
    // registration is carried into the next.
    EXPECT_EQ(dlg.calcTable(), CalcTable{});
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(port.boxes[0].textId, msg::Registered);
    EXPECT_EQ(port.boxes[0].caption, "情報");
    EXPECT_EQ(port.boxes[0].text, "加工条件ファイルを登録しました。");
    EXPECT_TRUE(port.enabled(ControlId::PreviwCndFile));
    EXPECT_EQ(port.focus(), ControlId::PreviwCndFile);
    // Comparing the whole folder listing also catches a temporary file left beside the result.
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
}

// One refused cutting file and what the user must see for it. The result code, message and focus
// go together, while the line depends on whether the fault can be pinned to one place.
struct FailureCase {
    const char* name;
    std::string cutFile;
    int result;
    MessageId message;
    ControlId focus;
    // Counted from 1, comment lines included. 0 means that the box names neither a line nor a
    // file.
    std::size_t line;
    // True when the fault comes after a complete block, by which time the tool folder has already
    // been made. False means that the failure came before anything was created.
    bool createsFolders;
};

// The cases also fix which fault wins. An empty file lacks tool type, name and rows, yet reports
// -5 for the rows; with rows and a name present, a lacking tool type gives -2. A name that is not
// accepted gives -4 only if there are rows.
TEST_F(Registration, EachFailureHasItsMessageFocusAndLine) {
    const FailureCase cases[] = {
        {"no tool type line", "WORK_MAT,A\n1,2,3\n", -2, msg::ToolTypeInvalid, ControlId::OpenCutFile, 0,
         false},
        {"empty tool type", "WORK_MAT,A\n# c\nTOOL_TYPE,\n1,2,3\n", -2, msg::ToolTypeInvalid,
         ControlId::OpenCutFile, 3, false},
        {"unknown tool type", "TOOL_TYPE,endmill\nWORK_MAT,A\n1,2,3\n", -2, msg::ToolTypeInvalid,
         ControlId::OpenCutFile, 1, false},
        {"byte order mark", "\xEF\xBB\xBFTOOL_TYPE,ball\nWORK_MAT,A\n1,2,3\n", -2, msg::ToolTypeInvalid,
         ControlId::OpenCutFile, 1, false},
        {"no accepted name", "TOOL_TYPE,ball\nWORK_MAT,\"A\"\n1,2,3\n", -4, msg::WorkMatInvalid,
         ControlId::OpenCutFile, 0, false},
        {"no accepted row", "TOOL_TYPE,ball\nWORK_MAT,A\nD,S,F\n", -5, msg::CuttingRowsInvalid,
         ControlId::OpenCutFile, 0, false},
        {"neither", "TOOL_TYPE,ball\nD,S,F\n", -5, msg::CuttingRowsInvalid, ControlId::OpenCutFile, 0, false},
        {"empty file", "", -5, msg::CuttingRowsInvalid, ControlId::OpenCutFile, 0, false},
        {"unbalanced quote", "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,\"3\n", -5, msg::CuttingRowsInvalid,
         ControlId::OpenCutFile, 3, false},
        {"unbalanced after the first block", "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,3\nWORK_MAT,B\n1,2,\"3\n", -5,
         msg::CuttingRowsInvalid, ControlId::OpenCutFile, 5, true},
        {"empty tool type after the open", "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,3\nTOOL_TYPE\n", -2,
         msg::ToolTypeInvalid, ControlId::OpenCutFile, 4, true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since folders left by an earlier case would upset the check
        // on whether STANDARD exists.
        TempDir scratch;
        const std::string ntblDir = scratch.mkdir("n");
        scratch.mkdir("n/COND");
        port.setText(ControlId::NtblPath, ntblDir);
        port.setText(ControlId::CutFile, scratch.write("c.csv", c.cutFile));
        // The port is shared by the loop and keeps its boxes, so without this the single-message
        // comparison below would fail from the second case on.
        port.boxes.clear();
        // Has to be repeated per case: registerConditionFile is called directly here, without the
        // command that reads the calculation file first, and a failed registration empties the
        // table again.
        ASSERT_EQ(dlg.readCalculationFile(), 0);
        EXPECT_EQ(dlg.registerConditionFile(), c.result);
        ASSERT_EQ(port.boxIds(), std::vector<MessageId>{c.message});
        EXPECT_EQ(port.focusAtBox.back(), c.focus);
        EXPECT_EQ(port.boxes[0].line, c.line);
        EXPECT_EQ(port.boxes[0].file, c.line != 0 ? port.controlText(ControlId::CutFile) : "");
        EXPECT_EQ(port.boxes[0].caption, "エラー");
        EXPECT_EQ(fs::exists(ntblDir + "/COND/STANDARD"), c.createsFolders);
        // Nothing half-written is ever left where the file would go.
        EXPECT_FALSE(fs::exists(ntblDir + "/COND/STANDARD/ball/c.csv"));
        // The folders may stay after a late failure, but they must be empty, with no partial or
        // temporary file inside.
        if (c.createsFolders) {
            EXPECT_EQ(listFolder(ntblDir + "/COND/STANDARD/ball"), std::vector<std::string>{});
        }
        EXPECT_EQ(dlg.calcTable(), CalcTable{});
        EXPECT_EQ(dlg.lastCondFilePath(), "");
    }
}

// The cutting file disappears between the two steps. Reading the calculation file does not need
// it, so the loss shows up only when registration opens it, as -1 with the focus on RefCutFile
// instead of OpenCutFile.
TEST_F(Registration, VanishedCuttingFileCannotBeOpened) {
    ASSERT_EQ(dlg.readCalculationFile(), 0);
    fs::remove(cutFile);
    EXPECT_EQ(dlg.registerConditionFile(), -1);
    EXPECT_EQ(port.boxIds(), std::vector<MessageId>{msg::CutFileCannotOpen});
    EXPECT_EQ(port.focusAtBox.back(), ControlId::RefCutFile);
    EXPECT_EQ(dlg.calcTable(), CalcTable{});
}

TEST_F(Registration, OverwriteQuestionAnsweredNoLeavesEverythingAsItWas) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old content");
    port.answers = {BoxAnswer::No};
    const CommandOutcome outcome = dlg.runRegistrationCommand();
    EXPECT_EQ(outcome.stage, CommandOutcome::Stage::Registration);
    // A refusal by the user is the positive code 1, unlike the negative codes of real errors, and
    // brings up no error box.
    EXPECT_EQ(outcome.result, 1);
    ASSERT_EQ(port.boxes.size(), 1u);  // the question and nothing after it
    EXPECT_EQ(port.boxes[0].kind, BoxKind::Question);
    EXPECT_EQ(port.boxes[0].caption, "確認");
    EXPECT_EQ(
        port.boxes[0].text,
        "登録先のフォルダには既に\"cond1.csv\"ファイルが存在します。\n現在のファイルに上書きしますか？");
    EXPECT_EQ(readFile(destination()), "old content");
    EXPECT_EQ(dlg.lastCondFilePath(), "");
    EXPECT_FALSE(port.enabled(ControlId::PreviwCndFile));
    EXPECT_EQ(dlg.calcTable(), CalcTable{});
}

TEST_F(Registration, SecondRunAsksAndYesReplaces) {
    ASSERT_EQ(dlg.runRegistrationCommand().stage, CommandOutcome::Stage::Completed);
    // The upper-case BALL still leads to the folder "ball", so this second run meets the file
    // written by the first one and has to ask.
    dir.write("in/cond1.csv", "TOOL_TYPE,BALL\nWORK_MAT,Z\n1,1,1\n");
    ::chmod(destination().c_str(), 0640);
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(dlg.runRegistrationCommand().stage, CommandOutcome::Stage::Completed);
    // Boxes from both runs are listed, as nothing clears them in between: the first run asks
    // nothing, the second asks and then reports success.
    EXPECT_EQ(port.boxIds(),
              (std::vector<MessageId>{msg::Registered, msg::OverwriteQuestion, msg::Registered}));
    EXPECT_NE(readFile(destination()).find("work-mat=Z\r\n"), std::string::npos);
    // The new material being present is not enough; the old one must be gone, which shows that the
    // file was replaced and not appended to.
    EXPECT_EQ(readFile(destination()).find("MAT-A"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(destination().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replaced file keeps its permissions
}

TEST_F(Registration, LateFailureKeepsThePreviousFile) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "previous registration");
    dir.write("in/cond1.csv", "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,3\nWORK_MAT,B\n4,5,6\n7,8,\"9\n");
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(dlg.readCalculationFile(), 0);
    EXPECT_EQ(dlg.registerConditionFile(), -5);
    EXPECT_EQ(readFile(destination()), "previous registration");
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
    EXPECT_EQ(dlg.lastCondFilePath(), "");
}

// The destination is the tool folder plus the cutting file's own name, so an input already lying
// there is its own target. The question comes first because the file exists, and even a Yes ends
// in -3, with the input unchanged.
TEST_F(Registration, RegisteringAFileOntoItselfTouchesNothing) {
    // The cutting-condition file lies where its own condition file would go.
    const std::string self = dir.write("ntbl/COND/STANDARD/ball/self.csv", kExampleCut);
    port.setText(ControlId::CutFile, self);
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(dlg.readCalculationFile(), 0);
    EXPECT_EQ(dlg.registerConditionFile(), -3);
    EXPECT_EQ(port.boxIds(), (std::vector<MessageId>{msg::OverwriteQuestion, msg::CondFileCannotOpen}));
    EXPECT_EQ(port.focusAtBox.back(), ControlId::RefNTBL);
    EXPECT_EQ(readFile(self), kExampleCut);
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"self.csv"});
}

TEST_F(Registration, UnwritableDestinationsAreFoundAtTheOpen) {
    struct Case {
        const char* name;
        void (*prepare)(const TempDir&);
        // Whether the overwrite question comes before the error: only when something already
        // stands at the destination path itself, even if it is a folder. A blocked parent folder
        // fails without a question.
        bool asks;
    };
    const Case cases[] = {
        {"a folder stands where the file goes",
         [](const TempDir& d) { d.mkdir("ntbl/COND/STANDARD/ball/cond1.csv/inner"); }, true},
        {"a file stands where the tool folder goes",
         [](const TempDir& d) { d.write("ntbl/COND/STANDARD/ball", "x"); }, false},
        {"a file stands where STANDARD goes", [](const TempDir& d) { d.write("ntbl/COND/STANDARD", "x"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case puts a different obstacle into the same tree, so the previous one has to be
        // removed first.
        fs::remove_all(ntbl + "/COND");
        dir.mkdir("ntbl/COND");
        c.prepare(dir);
        port.boxes.clear();
        if (c.asks) port.answers = {BoxAnswer::Yes};
        ASSERT_EQ(dlg.readCalculationFile(), 0);
        EXPECT_EQ(dlg.registerConditionFile(), -3);
        EXPECT_EQ(port.boxIds().back(), msg::CondFileCannotOpen);
        // Two boxes are the question followed by the error; one is the error alone.
        EXPECT_EQ(port.boxes.size(), c.asks ? 2u : 1u);
        EXPECT_EQ(dlg.lastCondFilePath(), "");
        // Holds only for the first case, where the listed "cond1.csv" is the obstructing folder
        // itself. In the others a plain file stands at or above this path.
        if (fs::is_directory(ntbl + "/COND/STANDARD/ball")) {
            EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
        }
    }
}

TEST_F(Registration, WriteFailureIsReportedAndReplacesNothing) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "kept");
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(dlg.readCalculationFile(), 0);

    // A file size limit makes the write fail as a full disk would.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // code under test can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards. The output is
    // longer than 100 bytes, so it cannot be written in full.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the handler are restored, because
    // both apply to the whole process, including the test's own file output.
    const int result = dlg.registerConditionFile();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, -3);
    EXPECT_EQ(port.boxIds().back(), msg::CondFileCannotOpen);
    EXPECT_EQ(readFile(destination()), "kept");
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
    EXPECT_EQ(dlg.lastCondFilePath(), "");
}

// Blanks and tabs around both paths are dropped before use. The file name comes from the cutting
// file and the folder from its tool type, so "TTap" puts cond1.csv under "ttap".
TEST_F(Registration, PathsAreTrimmedAndNamesFollowTheCuttingFile) {
    port.setText(ControlId::CutFile, "  " + cutFile + " \t");
    port.setText(ControlId::NtblPath, " " + ntbl + " ");
    dir.write("in/cond1.csv", "WORK_MAT,A\n1,2,3\nTOOL_TYPE,TTap\n");  // tool type last: one block
    ASSERT_EQ(dlg.runRegistrationCommand().stage, CommandOutcome::Stage::Completed);
    EXPECT_EQ(dlg.lastCondFilePath(), destination("ttap"));
    EXPECT_NE(readFile(destination("ttap")).find("work-mat=A\r\n"), std::string::npos);
}

TEST_F(Registration, RelativeCuttingFileWithoutSlashNamesTheFileWhole) {
    const fs::path saved = fs::current_path();
    // The working directory belongs to the whole process. No ASSERT may stand between this and the
    // restoring call, since its early return would leave later tests in the wrong folder.
    fs::current_path(dir.str("in"));
    port.setText(ControlId::CutFile, "cond1.csv");
    port.setText(ControlId::CalFile, "calc.csv");
    const CommandOutcome outcome = dlg.runRegistrationCommand();
    fs::current_path(saved);
    EXPECT_EQ(outcome.stage, CommandOutcome::Stage::Completed);
    EXPECT_EQ(readFile(destination()), kExampleOutput);
}

// The new content must reach the file behind the link. Renaming a finished file onto the link's
// own path would replace the link and leave real.csv with its old text.
TEST_F(Registration, SymbolicLinkDestinationReplacesTheFileItNames) {
    const std::string real = dir.write("elsewhere/real.csv", "old");
    // Creating a link does not create its parent folders, so they must exist first.
    dir.mkdir("ntbl/COND/STANDARD/ball");
    fs::create_symlink(real, destination());
    port.answers = {BoxAnswer::Yes};
    ASSERT_EQ(dlg.runRegistrationCommand().stage, CommandOutcome::Stage::Completed);
    EXPECT_TRUE(fs::is_symlink(destination()));
    EXPECT_EQ(readFile(real), kExampleOutput);
}

}  // namespace
}  // namespace vorlix::testing

namespace vorlix::testing {
namespace {

// Opening a FIFO for reading normally waits for a writer, and none exists here, so a plain
// blocking open would hang the test instead of failing it.
TEST_F(Registration, FifoInputsAreRefusedInsteadOfBlocking) {
    const std::string fifo = dir.str("in/pipe.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    port.setText(ControlId::CalFile, fifo);
    EXPECT_EQ(dlg.runRegistrationCommand().result, -1);
    EXPECT_EQ(port.boxIds(), std::vector<MessageId>{msg::CalFileCannotOpen});

    // The calculation file is made valid again so that the command gets past its first step and
    // reaches the cutting file. Both refusals return -1, so only the message tells them apart.
    port.setText(ControlId::CalFile, calFile);
    port.setText(ControlId::CutFile, fifo);
    EXPECT_EQ(dlg.runRegistrationCommand().result, -1);
    EXPECT_EQ(port.boxIds().back(), msg::CutFileCannotOpen);
}

}  // namespace
}  // namespace vorlix::testing
