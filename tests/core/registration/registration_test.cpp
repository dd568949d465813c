// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <stop_token>
#include <filesystem>
#include <string>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "buffer_line_source.h"
#include "calc/calculation_reader.h"
#include "example_inputs.h"
#include "failing_calls.h"
#include "fake_file_system.h"
#include "platform/posix_file_system.h"
#include "registration/registration.h"
#include "registration_fixture.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using R = RegistrationResult;

TEST_F(Registration, WritesTheExampleAndNothingElse) {
    const RegistrationOutcome outcome = runText(kExampleCut);
    EXPECT_EQ(outcome.result, R::Registered);
    EXPECT_EQ(outcome.conditionFilePath, destination());
    EXPECT_EQ(readFile(destination()), exampleOutput());
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
    EXPECT_TRUE(questions.empty());
}

TEST_F(Registration, EachFailureHasItsResultAndLine) {
    struct Case {
        const char* name;
        std::string cutFile;
        R result;
        std::size_t line;
        // True where a complete block stands before the fault: the output has then been started
        // and its folders exist, though the registration still fails.
        bool createsFolders;
    };
    const Case cases[] = {
        {"no tool type line", "WORK_MAT,A\n1,2,3\n", R::ToolTypeInvalid, 0, false},
        {"empty tool type", "WORK_MAT,A\n# c\nTOOL_TYPE,\n1,2,3\n", R::ToolTypeInvalid, 3, false},
        {"unknown tool type", "TOOL_TYPE,endmill\nWORK_MAT,A\n1,2,3\n", R::ToolTypeInvalid, 1, false},
        {"byte order mark", "\xEF\xBB\xBFTOOL_TYPE,endmill\nWORK_MAT,A\n1,2,3\n", R::ToolTypeInvalid, 1,
         false},
        {"no accepted name", "TOOL_TYPE,ball\nWORK_MAT,\"A\"\n1,2,3\n", R::WorkMaterialInvalid, 0, false},
        {"no accepted row", "TOOL_TYPE,ball\nWORK_MAT,A\nD,S,F\n", R::CuttingRowsInvalid, 0, false},
        {"neither", "TOOL_TYPE,ball\nD,S,F\n", R::CuttingRowsInvalid, 0, false},
        {"empty file", "", R::CuttingRowsInvalid, 0, false},
        {"unbalanced quote", "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,\"3\n", R::CuttingRowsInvalid, 3, false},
        {"unbalanced after the first block", "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,3\nWORK_MAT,B\n1,2,\"3\n",
         R::CuttingRowsInvalid, 5, true},
        {"empty tool type after the open", "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,3\nTOOL_TYPE\n",
         R::ToolTypeInvalid, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, since folders made by one case would spoil the check for
        // STANDARD in the next.
        TempDir scratch;
        // Only COND exists beforehand, so STANDARD can appear only if the registration makes it.
        scratch.mkdir("n/COND");
        const std::string ntblDir = scratch.str("n");
        const RegistrationOutcome outcome = registerConditions(
            files, ntblDir, scratch.write("c.csv", c.cutFile), table, [](const std::string&) {
                ADD_FAILURE() << "nothing exists to be replaced";
                return false;
            });
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.line, c.line);
        EXPECT_EQ(outcome.conditionFilePath, "");
        EXPECT_EQ(fs::exists(ntblDir + "/COND/STANDARD"), c.createsFolders);
        // Nothing half-written is ever left where the file would go.
        if (c.createsFolders) {
            EXPECT_EQ(listFolder(ntblDir + "/COND/STANDARD/ball"), std::vector<std::string>{});
        }
    }
}

// A "CSV UTF-8" export puts a byte-order mark before line 1, and a comment
// cell holding a comma comes quoted: neither changes a byte or gives a note.
TEST_F(Registration, AByteOrderMarkAndAQuotedCommentChangeNothing) {
    const std::string plain = std::string("# speeds, by diameter\n") + kExampleCut;
    const std::string marked = std::string("\xEF\xBB\xBF\"# speeds, by diameter\",,\n") + kExampleCut;
    // Here the mark touches the example's own first line, where the text before it has a comment
    // line in between.
    const std::string atKey = std::string("\xEF\xBB\xBF") + kExampleCut;
    for (const std::string* text : {&plain, &marked, &atKey}) {
        SCOPED_TRACE(text->substr(0, 24));
        NoteCollector notes;
        // The question is answered with yes because the second and third texts find the file
        // written by the first. Notes are strict here, so a single note would turn the result into
        // a failure.
        const RegistrationOutcome outcome =
            registerConditions(files, ntbl, dir.write("in/cond1.csv", *text), table,
                               [](const std::string&) { return true; }, {}, {}, {}, {&notes, true});
        EXPECT_EQ(outcome.result, R::Registered);
        EXPECT_EQ(readFile(destination()), exampleOutput());
        EXPECT_EQ(notes.notes(), std::vector<ReadingNote>{});
    }
}

// The notes of the file reach the collector in file order, a work-material
// line's own before the names it merged, for any number of threads.
TEST_F(Registration, NotesComeInFileOrder) {
    std::string text = "TOOL_TYPE,ball\nWORK_MAT,MATERIAL-ABCDEFGH-1,MATERIAL-ABCDEFGH-2,鋼\n";
    for (int i = 0; i < 3000; ++i) text += i == 1500 ? "4.0, 10000, 1200\n" : "1.0,800,300\n";
    text += "x,WORK_MAT,B\n2.0,10,000,1,200\n";
    const std::string cutFile = dir.write("in/cond1.csv", text);
    using K = NoteKind;
    const std::vector<std::pair<std::size_t, K>> expected = {{2, K::CutNameCut},
                                                             {2, K::CutNameCut},
                                                             {2, K::CutNameDropped},
                                                             {2, K::CutNamesMerged},
                                                             {1503, K::CutRowWhiteSpace},
                                                             {3003, K::CutKeyNotAtStart},
                                                             {3004, K::CutThousandsUnquoted}};
    // Zero workers reads without threads and gives the order that three workers must reproduce.
    for (int workers : {0, 3}) {
        SCOPED_TRACE(workers);
        NoteCollector notes;
        StreamOptions options;
        options.workers = workers;
        const RegistrationOutcome outcome =
            registerConditions(files, ntbl, cutFile, table, [](const std::string&) { return true; }, options,
                               {}, {}, {&notes, false});
        EXPECT_EQ(outcome.result, R::Registered);
        // Only line and kind are compared, so the wording of a note can change without breaking
        // this test.
        std::vector<std::pair<std::size_t, K>> seen;
        for (const ReadingNote& n : notes.notes()) seen.emplace_back(n.line, n.kind);
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(Registration, UnderStrictANoteReplacesNothing) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "kept");
    NoteCollector notes;
    // The added row has spaces after its commas and gives the only note. The question is answered
    // with yes, so the old file can survive only because of the strict failure, not through a
    // refusal.
    const RegistrationOutcome outcome = registerConditions(
        files, ntbl, dir.write("in/cond1.csv", std::string(kExampleCut) + "4.0, 10000, 1200\n"), table,
        [](const std::string&) { return true; }, {}, {}, {}, {&notes, true});
    EXPECT_EQ(outcome.result, R::CuttingRowsInvalid);
    // The result alone is the same as for a file with bad rows; this flag tells the two apart.
    EXPECT_TRUE(outcome.strictFailure);
    EXPECT_EQ(outcome.conditionFilePath, "");
    EXPECT_EQ(notes.total(), 1u);
    EXPECT_EQ(outcome.line, notes.kept().at(0).line);
    EXPECT_EQ(readFile(destination()), "kept");
    // No half-written file may stay beside the kept one either.
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
}

// A file that is no comma-separated text fails as the rules have it, and the
// first note says why, however many notes its lines gave.
TEST_F(Registration, TheCauseOfAnUnreadableFileComesFirst) {
    // The two bytes FF FE mark UTF-16 with the low byte first, which is the order the loop below
    // follows.
    std::string utf16 = "\xFF\xFE";
    std::string text = kExampleCut;
    for (int i = 0; i < 300; ++i) text += "1,2,3\n";  // more noted lines than a collector keeps
    // The braces make a string of two characters, the byte and a zero. With parentheses the same
    // arguments would mean a run of c zero bytes.
    for (char c : text) utf16 += std::string{c, '\0'};
    struct Case {
        const char* name;
        std::string text;
        R result;
        NoteKind cause;
    };
    // With CR alone there is no line feed in the text, so the last case is one single line to a
    // reader that splits at line feeds.
    const Case cases[] = {
        {"UTF-16", utf16, R::CuttingRowsInvalid, NoteKind::FileUtf16},
        {"tabs", "TOOL_TYPE\tball\nWORK_MAT\tA\n1.0\t800\t300\n", R::CuttingRowsInvalid,
         NoteKind::FileTabSeparated},
        {"CR line ends", "TOOL_TYPE,ball\rWORK_MAT,A\r1.0,800,300\r", R::CuttingRowsInvalid,
         NoteKind::FileCrLineEnds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteCollector notes;
        // Notes are not strict here, so the failure comes from the text itself and not from the
        // note.
        const RegistrationOutcome outcome =
            registerConditions(files, ntbl, dir.write("in/cond1.csv", c.text), table,
                               [](const std::string&) { return true; }, {}, {}, {}, {&notes, false});
        EXPECT_EQ(outcome.result, c.result);
        // Stops the test here when there are no notes, because front() on an empty list is
        // undefined.
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.kept().front().kind, c.cause);
        EXPECT_EQ(notes.kept().front().line, 1u);
        // One note for the file, in place of one for each of its lines.
        EXPECT_EQ(notes.total(), 1u);
    }
}

TEST_F(Registration, VanishedCuttingFileCannotBeOpened) {
    EXPECT_EQ(run(dir.str("in/gone.csv")).result, R::CutFileCannotOpen);
    // The cutting file is opened before any output folder is made, so a missing one leaves the
    // tree untouched.
    EXPECT_FALSE(fs::exists(ntbl + "/COND/STANDARD"));
}

TEST_F(Registration, DeclinedReplacementLeavesTheFileAsItWas) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old content");
    // The false is the answer given to the question about replacing the file.
    const RegistrationOutcome outcome = runText(kExampleCut, false);
    EXPECT_EQ(outcome.result, R::Declined);
    EXPECT_EQ(questions, std::vector<std::string>{"cond1.csv"});  // the name, not the path
    EXPECT_EQ(readFile(destination()), "old content");
    // The path stays empty although a file exists there, because this run did not write it.
    EXPECT_EQ(outcome.conditionFilePath, "");
}

}  // namespace
}  // namespace vorlix::testing
