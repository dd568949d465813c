// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command/registration_command.h"
#include "example_inputs.h"
#include "fake_file_system.h"
#include "failure_cases.h"
#include "platform/posix_file_system.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

// Runs the registration command on temporary folders and on a fake file system, and checks the
// outcome: stage, result, message, path and line at fault, written file and errno. run() goes
// through validation, the calculation file and the registration, and stops at the first stage that
// fails. For a batch, prepareBatch does the shared part once, and runPrepared then handles one
// cutting file at a time with the table already filled. given() converts the example paths to the
// command's own type, and never() is the callback for runs that must not ask about a replacement.
CommandPaths given(const GivenPaths& p) { return {p.cutFile, p.calFile, p.ntblPath}; }

// ADD_FAILURE records the failure and lets the lambda go on, whereas FAIL and the ASSERT macros
// need a function that returns void. The answer false declines, so a file already in place is not
// replaced.
ConfirmOverwrite never() {
    return [](const std::string& name) {
        ADD_FAILURE() << "unexpected question for " << name;
        return false;
    };
}

// The fixture is empty: it just carries the parameter type. Its name ties TEST_P to the
// INSTANTIATE line below.
class CommandFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CommandFailure, EndsAtItsStageWithItsReport) {
    const FailureCase& c = GetParam();
    TempDir dir;
    // setup prepares the folder for this failure and returns the paths to run with, so the paths
    // can differ from case to case.
    const GivenPaths paths = c.setup(dir);
    PosixFileSystem files;
    CalcTable table{};
    const CommandOutcome outcome = RegistrationCommand(files).run(given(paths), table, never());
    EXPECT_EQ(outcome.stage(), c.stage);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.message(), c.message);
    // subjectPath picks, from the paths of this case, the one the report should name. The
    // parentheses around FileLine keep the comma inside its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(outcome.atFault, (FileLine{subjectPath(c.subject, paths), c.line}));
    EXPECT_EQ(outcome.writtenFile(), "");
    EXPECT_EQ(outcome.systemError, c.systemError);
    // Only the registration creates folders, and leaves no file where it failed.
    if (c.stage != Stage::Registration) {
        EXPECT_FALSE(fs::exists(dir.str("ntbl/COND/STANDARD")));
    }
    // The condition file takes its name from the cutting file, and both names are checked because
    // the cases may use either.
    EXPECT_FALSE(fs::exists(dir.str("ntbl/COND/STANDARD/ball/cond1.csv")));
    EXPECT_FALSE(fs::exists(dir.str("ntbl/COND/STANDARD/ball/c.csv")));
}

// Each row's name becomes part of the test's name, so the names must be unique and consist of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Table, CommandFailure, ::testing::ValuesIn(failureCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Command, CompletesWithTheCompletionReportAndTheDestination) {
    TempDir dir;
    const GivenPaths paths = exampleInputs(dir);
    PosixFileSystem files;
    CalcTable table{};
    const CommandOutcome outcome = RegistrationCommand(files).run(given(paths), table, never());
    EXPECT_EQ(outcome.stage(), Stage::Completed);
    EXPECT_EQ(outcome.result, StageResult{Completion{}});
    EXPECT_EQ(outcome.code(), 0);
    EXPECT_EQ(outcome.message(), 2102);
    // An empty FileLine means that nothing is at fault.
    EXPECT_EQ(outcome.atFault, FileLine{});
    // The destination is built from the folder given, COND/STANDARD, the ball folder and the
    // cutting file's own name.
    EXPECT_EQ(outcome.writtenFile(), dir.str("ntbl/COND/STANDARD/ball/cond1.csv"));
    EXPECT_EQ(readFile(outcome.writtenFile()), exampleOutput());
}

// The shipped examples register without a note.
TEST(Command, TheExamplesGiveNoNote) {
    TempDir dir;
    // Validation requires COND in the given folder and fails with 2011 without it; the folders
    // below it are made by the registration.
    dir.mkdir("ntbl/COND");
    const std::string examples = VORLIX_EXAMPLES_DIR;
    PosixFileSystem files;
    CalcTable table{};
    // Under the strict policy a single note would fail the run, so completion already shows that
    // there was none; the lists below would name it.
    const CommandOutcome outcome =
        RegistrationCommand(files, NotePolicy::Strict)
            .run({examples + "/ball_s50c.csv", examples + "/calc.csv", dir.str("ntbl")}, table, never());
    EXPECT_EQ(outcome.stage(), Stage::Completed);
    EXPECT_EQ(outcome.calculationNotes.notes(), std::vector<ReadingNote>{});
    EXPECT_EQ(outcome.cuttingNotes.notes(), std::vector<ReadingNote>{});
    EXPECT_EQ(outcome.calcRows[0].line, 2u);
    EXPECT_EQ(outcome.calcRows[0].label, "spindl");
    EXPECT_EQ(outcome.calcRows[11].line, 13u);
    EXPECT_EQ(outcome.calcRows[11].label, "thick");
}

// The notes of both files reach the outcome of a whole run, each with its file and line.
TEST(Command, CarriesTheNotesOfBothFiles) {
    TempDir dir;
    GivenPaths paths = exampleInputs(dir);
    dir.write("in/calc.csv", std::string(kExampleCalc) + "extra,1\n");
    dir.write("in/cond1.csv", std::string(kExampleCut) + "4.0, 10000, 1200\n");
    PosixFileSystem files;
    CalcTable table{};
    const CommandOutcome outcome = RegistrationCommand(files).run(given(paths), table, never());
    EXPECT_EQ(outcome.stage(), Stage::Completed);
    ASSERT_EQ(outcome.calculationNotes.total(), 1u);
    EXPECT_EQ(outcome.calculationNotes.kept()[0].file, NoteFile::Calculation);
    EXPECT_EQ(outcome.calculationNotes.kept()[0].line, 14u);
    EXPECT_EQ(outcome.calculationNotes.kept()[0].kind, NoteKind::CalcBeyondTwelveRows);
    ASSERT_EQ(outcome.cuttingNotes.total(), 1u);
    EXPECT_EQ(outcome.cuttingNotes.kept()[0].file, NoteFile::CuttingCondition);
    EXPECT_EQ(outcome.cuttingNotes.kept()[0].line, 8u);
    EXPECT_EQ(outcome.cuttingNotes.kept()[0].kind, NoteKind::CutRowWhiteSpace);
    // The output is the same as without the two added lines: under the default policy the notes
    // are reported and the registration still completes.
    EXPECT_EQ(readFile(outcome.writtenFile()), exampleOutput());
}

// Strict: the stage of the file with a note fails with its own result, on
// the line of its first note, and nothing is written.
TEST(Command, StrictFailsTheStageOfTheFileWithANote) {
    struct Case {
        const char* name;
        std::string calc;
        std::string cut;
        StageResult result;
        std::size_t line;
    };
    // These are the two additions of the test above, one at a time. With a note in the calculation
    // file the run ends before the registration, with the result of the calculation stage; with
    // one in the cutting file it ends in the registration.
    const Case cases[] = {
        {"calculation file", std::string(kExampleCalc) + "extra,1\n", kExampleCut, CalcResult::Invalid, 14},
        {"cutting-condition file", kExampleCalc, std::string(kExampleCut) + "4.0, 10000, 1200\n",
         RegistrationResult::CuttingRowsInvalid, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GivenPaths paths = exampleInputs(dir);
        dir.write("in/calc.csv", c.calc);
        dir.write("in/cond1.csv", c.cut);
        PosixFileSystem files;
        CalcTable table{};
        const CommandOutcome outcome =
            RegistrationCommand(files, NotePolicy::Strict).run(given(paths), table, never());
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_TRUE(outcome.strictFailure);
        EXPECT_EQ(outcome.atFault.line, c.line);
        // The policy caused this failure, not the content, so there is no note that explains the
        // result. notesAtFault still gives the notes of the file that failed.
        EXPECT_EQ(reasonNote(outcome), nullptr);
        EXPECT_EQ(notesAtFault(outcome)->total(), 1u);
        EXPECT_FALSE(fs::exists(dir.str("ntbl/COND/STANDARD/ball/cond1.csv")));
    }
}

// A calculation file that is no comma-separated text: 2019, and the first
// note says why.
TEST(Command, ACalculationFileOfTabsIsNamedAsSuch) {
    TempDir dir;
    GivenPaths paths = exampleInputs(dir);
    // Without a comma each line is a label with no numbers, so no column can be completed and the
    // read is invalid under the default policy too.
    dir.write("in/calc.csv", "spindl\t0.8\ncutfeed\t1.0\n");
    PosixFileSystem files;
    CalcTable table{};
    const CommandOutcome outcome = RegistrationCommand(files).run(given(paths), table, never());
    EXPECT_EQ(outcome.result, StageResult{CalcResult::Invalid});
    // Here the content itself caused the failure, so reasonNote points to a note and strictFailure
    // stays false, the reverse of the strict case above. The ASSERT guards the two lines that use
    // the pointer.
    ASSERT_NE(reasonNote(outcome), nullptr);
    EXPECT_EQ(reasonNote(outcome)->kind, NoteKind::FileTabSeparated);
    EXPECT_EQ(reasonNote(outcome)->line, 1u);
    EXPECT_FALSE(outcome.strictFailure);
}

TEST(Command, DeclinedReplacementEndsTheRegistrationWithoutAReport) {
    TempDir dir;
    const GivenPaths paths = exampleInputs(dir);
    // A file already at the destination is what makes the command ask.
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    PosixFileSystem files;
    CalcTable table{};
    std::vector<std::string> asked;
    const CommandOutcome outcome =
        RegistrationCommand(files).run(given(paths), table, [&](const std::string& name) {
            asked.push_back(name);
            return false;
        });
    EXPECT_EQ(outcome.stage(), Stage::Registration);
    EXPECT_EQ(outcome.result, StageResult{RegistrationResult::Declined});
    // Declining has the positive code 1, while the failures tested here have negative codes.
    // Message 0 means that there is nothing to report, so a caller must not take a code other than
    // 0 for an error text to show.
    EXPECT_EQ(outcome.code(), 1);
    EXPECT_EQ(outcome.message(), 0);
    EXPECT_EQ(outcome.writtenFile(), "");
    // conditionFile names the destination even though nothing was written; writtenFile is the one
    // that tells whether a file was.
    EXPECT_EQ(outcome.conditionFile, dir.str("ntbl/COND/STANDARD/ball/cond1.csv"));
    EXPECT_EQ(outcome.atFault, FileLine{});
    // The question came once, with the bare file name and not the path.
    EXPECT_EQ(asked, std::vector<std::string>{"cond1.csv"});
    EXPECT_EQ(readFile(dir.str("ntbl/COND/STANDARD/ball/cond1.csv")), "old");
}

// Trimming is a rule of the dialog's fields: the command takes each path as it is given.
TEST(Command, TakesEachPathAsGiven) {
    TempDir dir;
    const GivenPaths example = exampleInputs(dir);
    struct Case {
        const char* name;
        GivenPaths paths;
        StageResult result;
        std::string atFault;
    };
    // Each path differs from an existing one by a single white-space character, so a command that
    // trimmed its paths would find the file and pass. The last case is a lone blank: it counts as
    // the name of a missing file, not as a field that was not set.
    const Case cases[] = {
        {"a blank before the cutting file",
         {" " + example.cutFile, example.calFile, example.ntblPath},
         Validation{PathCheck::CutFileMissing},
         " " + example.cutFile},
        {"a tab after the calculation file",
         {example.cutFile, example.calFile + "\t", example.ntblPath},
         Validation{PathCheck::CalFileMissing},
         example.calFile + "\t"},
        {"a line break after the folder",
         {example.cutFile, example.calFile, example.ntblPath + "\n"},
         Validation{PathCheck::NtblMissing},
         example.ntblPath + "\n"},
        {"a blank is a name, not an empty field",
         {" ", example.calFile, example.ntblPath},
         Validation{PathCheck::CutFileMissing},
         " "},
    };
    PosixFileSystem files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalcTable table{};
        const CommandOutcome outcome = RegistrationCommand(files).run(given(c.paths), table, never());
        EXPECT_EQ(outcome.result, c.result);
        // The report keeps the added character, so the user sees the path that was really looked
        // for.
        EXPECT_EQ(outcome.atFault.path, c.atFault);
    }
    EXPECT_FALSE(fs::exists(dir.str("ntbl/COND/STANDARD")));
}

// The result's type is its stage: each stage's codes keep their numbers, and
// only a completion and the failures carry a message.
TEST(CommandResult, NamesItsStageItsCodeAndItsMessage) {
    struct Case {
        StageResult result;
        Stage stage;
        std::int32_t code;
        MessageId message;
    };
    // Zero is success at each stage, the failures are negative, and Declined is 1. A plain success
    // of one stage has message 0; just the completion reports its success, with 2102.
    const Case cases[] = {
        {Validation{}, Stage::Validation, 0, 0},
        {Validation{PathCheck::NtblWithoutCond}, Stage::Validation, -1, 2011},
        {CalcResult::Loaded, Stage::Calculation, 0, 0},
        {CalcResult::Invalid, Stage::Calculation, -2, 2019},
        {RegistrationResult::Registered, Stage::Registration, 0, 0},
        {RegistrationResult::Declined, Stage::Registration, 1, 0},
        {RegistrationResult::CuttingRowsInvalid, Stage::Registration, -5, 2018},
        {Completion{}, Stage::Completed, 0, 2102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CommandOutcome outcome;
        // No command is run: stage, code and message are all worked out from the result, so
        // setting that one field is enough.
        outcome.result = c.result;
        outcome.conditionFile = "/n/COND/STANDARD/ball/c.csv";
        EXPECT_EQ(outcome.stage(), c.stage);
        EXPECT_EQ(outcome.code(), c.code);
        // Declined is not a failure, but it does not count as success either, as its code is 1.
        EXPECT_EQ(outcome.succeeded(), c.code == 0);
        EXPECT_EQ(outcome.message(), c.message);
        // writtenFile hands out the destination just when the code is 0. It goes by the code and
        // not by the stage, so an outcome that holds CalcResult::Loaded with a destination set
        // returns it too.
        EXPECT_EQ(outcome.writtenFile(), c.code == 0 ? outcome.conditionFile : "");
    }
}

TEST(CommandValidation, PassesWhatTheChecksAllow) {
    TempDir dir;
    const GivenPaths example = exampleInputs(dir);
    dir.mkdir("filecond");
    // COND is an empty file here, not a folder, and validation still accepts it: it checks that
    // the name exists.
    dir.write("filecond/COND", "");
    // The same file serves as cutting and calculation file, with no extension and no usable
    // content, as validation does not open its inputs to judge them.
    const std::string plain = dir.write("plain", "x");
    struct Case {
        const char* name;
        GivenPaths paths;
        Validation result;
        MessageId message;
    };
    const Validation accepted{};
    // In the wildcard case the folder does hold CSV files, but "*.csv" is taken as a name and not
    // found. In the case after it all three paths are bad and just the first is reported, so a
    // user corrects them one by one in the order cutting file, calculation file, folder.
    const Case cases[] = {
        {"COND may be a file", {example.cutFile, example.calFile, dir.str("filecond")}, accepted, 0},
        {"any extension", {plain, plain, example.ntblPath}, accepted, 0},
        {"wildcards are literal",
         {dir.str("in/*.csv"), example.calFile, example.ntblPath},
         {PathCheck::CutFileMissing},
         2004},
        {"the first failure wins", {"", dir.str("none"), ""}, {PathCheck::CutFileNotSet}, 2002},
        {"the calculation file before the folder",
         {example.cutFile, "", dir.str("none")},
         {PathCheck::CalFileNotSet},
         2005},
    };
    PosixFileSystem files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandOutcome outcome = RegistrationCommand(files).validateInputs(given(c.paths));
        EXPECT_EQ(outcome.result, StageResult{c.result});
        EXPECT_EQ(outcome.message(), c.message);
    }
}

TEST(CommandCalculation, FillsTheTable) {
    TempDir dir;
    const GivenPaths paths = exampleInputs(dir);
    PosixFileSystem files;
    CalcTable table{};
    // A leftover value in row 1 of column 4, which the example does not fill: it has to be gone
    // after the read. values counts from 0, while row() counts from 1.
    table.column(4).values[0] = 99.0;
    ASSERT_EQ(RegistrationCommand(files).readCalculationFile(given(paths), table).result,
              StageResult{CalcResult::Loaded});
    EXPECT_EQ(table.column(4).values[0], 0.0);
    EXPECT_EQ(table.column(1).row(8), 3.0);
    EXPECT_EQ(table.column(1).ncRowsComplete, 1);

    // The method is called without the validation before it, so the missing file shows as
    // CannotOpen of the calculation stage and not as a failed path check. A file that vanishes
    // between the two steps ends in the same way.
    const GivenPaths gone{paths.cutFile, dir.str("gone.csv"), paths.ntblPath};
    const CommandOutcome failed = RegistrationCommand(files).readCalculationFile(given(gone), table);
    EXPECT_EQ(failed.result, StageResult{CalcResult::CannotOpen});
    EXPECT_EQ(failed.atFault, FileLine{gone.calFile});
    // The system's own reason is kept beside the result, which by itself would not say why the
    // file could not be opened.
    EXPECT_EQ(failed.systemError, ENOENT);
}

// The reason the system gave travels with the report, about the path it concerns.
TEST(Command, CarriesTheSystemsReasonForTheConditionFile) {
    using Step = FakeFileSystem::Step;
    struct Case {
        const char* name;
        Step failAt;
        int systemError;  // the fake's errno for that step
    };
    const Case cases[] = {
        {"open", Step::Open, EACCES},
        {"write", Step::Write, ENOSPC},
        {"replace", Step::Rename, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so that folders or files made by one run cannot affect the
        // next. It starts with no more than validation asks for: the folder, its COND and the two
        // input files.
        FakeFileSystem files;
        files.addFolder("/n");
        files.addFolder("/n/COND");
        files.addFolder("/in");
        files.addFile("/in/c.csv", kExampleCut);
        files.addFile("/in/calc.csv", kExampleCalc);
        files.failAt = c.failAt;
        CalcTable table{};
        const CommandOutcome outcome =
            RegistrationCommand(files).run({"/in/c.csv", "/in/calc.csv", "/n"}, table, never());
        // Failing to open, write or rename the condition file all give the same result and message
        // 2016; systemError is what tells a refused access from a full disk.
        EXPECT_EQ(outcome.result, StageResult{RegistrationResult::CondFileCannotOpen});
        EXPECT_EQ(outcome.message(), 2016);
        EXPECT_EQ(outcome.atFault, FileLine{"/n/COND/STANDARD/ball/c.csv"});
        // Even when the rename fails, after the content was written, the destination is not
        // reported as a written file.
        EXPECT_EQ(outcome.conditionFile, "/n/COND/STANDARD/ball/c.csv");
        EXPECT_EQ(outcome.writtenFile(), "");
        EXPECT_EQ(outcome.systemError, c.systemError);
    }

    // The cutting-condition file gone between the check and the registration.
    FakeFileSystem files;
    CalcTable table{};
    // The registration is called alone on an empty file system, which skips the path check that
    // would have caught the missing file. The calculation path can be empty, because this step
    // works from the table and does not read that file.
    const CommandOutcome gone =
        RegistrationCommand(files).registerConditionFile({"/in/gone.csv", "", "/n"}, table, never());
    EXPECT_EQ(gone.result, StageResult{RegistrationResult::CutFileCannotOpen});
    EXPECT_EQ(gone.atFault, FileLine{"/in/gone.csv"});
    EXPECT_EQ(gone.systemError, ENOENT);
}

TEST(CommandBatch, ReadsTheSharedInputsOnceAndRegistersEachFileWithItsOwnTable) {
    TempDir dir;
    const GivenPaths example = exampleInputs(dir);
    const std::string second = dir.write("in/cond2.csv", kExampleCut);
    PosixFileSystem files;
    const RegistrationCommand command(files);
    CalcTable table{};
    // The cutting path is empty, since the files of a batch come later one by one; prepareBatch
    // checks and reads just what they share.
    const CommandOutcome prepared = command.prepareBatch({"", example.calFile, example.ntblPath}, table);
    ASSERT_EQ(prepared.result, StageResult{CalcResult::Loaded});
    // A copy to compare with after each file: runPrepared has to leave the shared table as it is,
    // or one file would change the output of the next.
    const CalcTable loaded = table;
    // Without this, the comparisons in the loop would also pass if nothing had been read and both
    // tables were empty.
    EXPECT_NE(loaded, CalcTable{});

    // The calculation file may change or vanish now: what was read is used.
    fs::remove(example.calFile);
    // The missing file stands between two good ones, to show that its failure neither ends the
    // batch nor spoils the file after it.
    for (const std::string& cut : {example.cutFile, dir.str("none.csv"), second}) {
        SCOPED_TRACE(cut);
        const CommandOutcome o =
            command.runPrepared({cut, example.calFile, example.ntblPath}, table, never());
        EXPECT_EQ(table, loaded);
        if (cut == dir.str("none.csv")) {
            // Each cutting file is validated when its turn comes, so a missing one gets the same
            // result and message 2004 as in a single run.
            EXPECT_EQ(o.result, StageResult{Validation{PathCheck::CutFileMissing}});
            EXPECT_EQ(o.message(), 2004);
            EXPECT_EQ(o.atFault, FileLine{cut});
            EXPECT_EQ(o.systemError, ENOENT);
            continue;
        }
        EXPECT_EQ(o.stage(), Stage::Completed);
        EXPECT_EQ(o.message(), 2102);
        // The second cutting file has the same content as the first, so both must give the same
        // output.
        EXPECT_EQ(readFile(o.writtenFile()), exampleOutput());
    }
}

TEST(CommandBatch, SharedInputsAreCheckedInTheirOrderAndTheCutFileIsNot) {
    TempDir dir;
    const GivenPaths example = exampleInputs(dir);
    struct Case {
        const char* name;
        GivenPaths paths;
        Stage stage;
        MessageId message;
    };
    // The first case succeeds, with message 0, although its cutting file does not exist. In the
    // second the folder is empty as well, but the calculation file is checked first and gives
    // 2007. In the third the folder exists but has no COND. The last passes a cutting file as
    // calculation file: it exists, so validation lets it through and the read rejects its content.
    const Case cases[] = {
        {"the cutting file plays no part",
         {dir.str("none.csv"), example.calFile, example.ntblPath},
         Stage::Calculation,
         0},
        {"the calculation file first", {"", dir.str("none.csv"), ""}, Stage::Validation, 2007},
        {"then the folder", {"", example.calFile, dir.str("in")}, Stage::Validation, 2011},
        {"then the content", {"", example.cutFile, example.ntblPath}, Stage::Calculation, 2019},
    };
    PosixFileSystem files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalcTable table{};
        const CommandOutcome o = RegistrationCommand(files).prepareBatch(given(c.paths), table);
        EXPECT_EQ(o.stage(), c.stage);
        EXPECT_EQ(o.message(), c.message);
    }
    // Preparing a batch makes no folders; they first appear when a file is registered.
    EXPECT_FALSE(fs::exists(dir.str("ntbl/COND/STANDARD")));
}

}  // namespace
}  // namespace vorlix::testing
