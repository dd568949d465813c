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

CommandPaths given(const GivenPaths& p) { return CommandPaths::trimmed(p.cutFile, p.calFile, p.ntblPath); }

AskOverwrite never() {
    return [](const std::string& name) {
        ADD_FAILURE() << "unexpected question for " << name;
        return false;
    };
}

class CommandFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CommandFailure, EndsAtItsStageWithItsReport) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const GivenPaths paths = c.setup(dir);
    PosixFileSystem files;
    CalcTable table{};
    const CommandOutcome outcome = RegistrationCommand(files).run(given(paths), table, never());
    EXPECT_EQ(outcome.stage, c.stage);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.report.message, c.message);
    EXPECT_EQ(outcome.report.focus, c.focus);
    EXPECT_EQ(outcome.line, c.line);
    const std::string atFault = c.cutFileAtFault ? paths.cutFile : paths.calFile;
    EXPECT_EQ(outcome.file, c.line != 0 ? atFault : "");
    EXPECT_EQ(outcome.destination, "");
    EXPECT_EQ(outcome.subject, subjectPath(c.subject, paths));
    EXPECT_EQ(outcome.systemError, c.systemError);
    // Only the registration creates folders, and leaves no file where it failed.
    if (c.stage != Stage::Registration) {
        EXPECT_FALSE(fs::exists(dir.str("ntbl/COND/STANDARD")));
    }
    EXPECT_FALSE(fs::exists(dir.str("ntbl/COND/STANDARD/ball/cond1.csv")));
    EXPECT_FALSE(fs::exists(dir.str("ntbl/COND/STANDARD/ball/c.csv")));
    if (c.stage == Stage::Registration) {
        EXPECT_EQ(table, CalcTable{});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandFailure, ::testing::ValuesIn(failureCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Command, CompletesWithTheCompletionReportAndTheDestination) {
    TempDir dir;
    const GivenPaths paths = exampleInputs(dir);
    PosixFileSystem files;
    CalcTable table{};
    const CommandOutcome outcome = RegistrationCommand(files).run(given(paths), table, never());
    EXPECT_EQ(outcome.stage, Stage::Completed);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.report, (Report{2102, ControlId::PreviwCndFile}));
    EXPECT_EQ(outcome.destination, dir.str("ntbl/COND/STANDARD/ball/cond1.csv"));
    EXPECT_EQ(readFile(outcome.destination), exampleOutput());
    EXPECT_EQ(table, CalcTable{});
}

TEST(Command, DeclinedReplacementEndsTheRegistrationWithoutAReport) {
    TempDir dir;
    const GivenPaths paths = exampleInputs(dir);
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    PosixFileSystem files;
    CalcTable table{};
    std::vector<std::string> asked;
    const CommandOutcome outcome =
        RegistrationCommand(files).run(given(paths), table, [&](const std::string& name) {
            asked.push_back(name);
            return false;
        });
    EXPECT_EQ(outcome.stage, Stage::Registration);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.report.message, 0);
    EXPECT_EQ(outcome.destination, "");
    EXPECT_EQ(outcome.target, dir.str("ntbl/COND/STANDARD/ball/cond1.csv"));
    EXPECT_EQ(outcome.subject, outcome.target);
    EXPECT_EQ(asked, std::vector<std::string>{"cond1.csv"});
    EXPECT_EQ(readFile(dir.str("ntbl/COND/STANDARD/ball/cond1.csv")), "old");
    EXPECT_EQ(table, CalcTable{});
}

TEST(Command, PathsAreTrimmedOnceAndTheFieldsAsGivenDoNotMatter) {
    TempDir dir;
    GivenPaths paths = exampleInputs(dir);
    paths = {"  " + paths.cutFile + " \t", "\t" + paths.calFile, " " + paths.ntblPath + "\n"};
    const CommandPaths trimmed = given(paths);
    EXPECT_EQ(trimmed.cutFile, dir.str("in/cond1.csv"));
    EXPECT_EQ(trimmed.calFile, dir.str("in/calc.csv"));
    EXPECT_EQ(trimmed.ntblPath, dir.str("ntbl"));
    PosixFileSystem files;
    CalcTable table{};
    EXPECT_EQ(RegistrationCommand(files).run(trimmed, table, never()).stage, Stage::Completed);
}

TEST(CommandValidation, PassesWhatTheChecksAllow) {
    TempDir dir;
    const GivenPaths example = exampleInputs(dir);
    dir.mkdir("filecond");
    dir.write("filecond/COND", "");
    const std::string plain = dir.write("plain", "x");
    struct Case {
        const char* name;
        GivenPaths paths;
        std::int32_t result;
        MessageId message;
    };
    const Case cases[] = {
        {"COND may be a file", {example.cutFile, example.calFile, dir.str("filecond")}, 0, 0},
        {"any extension", {plain, plain, example.ntblPath}, 0, 0},
        {"wildcards are literal", {dir.str("in/*.csv"), example.calFile, example.ntblPath}, -1, 2004},
        {"the first failure wins", {"", dir.str("none"), ""}, -1, 2002},
        {"the calculation file before the folder", {example.cutFile, "", dir.str("none")}, -1, 2005},
    };
    PosixFileSystem files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandOutcome outcome = RegistrationCommand(files).validateInputs(given(c.paths));
        EXPECT_EQ(outcome.stage, Stage::Validation);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.report.message, c.message);
    }
}

TEST(CommandCalculation, ResetsTheTableFirstAndFillsIt) {
    TempDir dir;
    const GivenPaths paths = exampleInputs(dir);
    PosixFileSystem files;
    CalcTable table{};
    table.column(4).values[0] = 99.0;
    ASSERT_EQ(RegistrationCommand(files).readCalculationFile(given(paths), table).result, 0);
    EXPECT_EQ(table.column(4).values[0], 0.0);
    EXPECT_EQ(table.column(1).row(8), 3.0);
    EXPECT_EQ(table.column(1).ncRowsComplete, 1);

    const GivenPaths gone{paths.cutFile, dir.str("gone.csv"), paths.ntblPath};
    EXPECT_EQ(RegistrationCommand(files).readCalculationFile(given(gone), table).result, -1);
    EXPECT_EQ(table, CalcTable{});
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
        FakeFileSystem files;
        files.addFolder("/n");
        files.addFolder("/n/COND");
        files.addFolder("/in");
        files.addFile("/in/c.csv", kExampleCut);
        files.addFile("/in/calc.csv", kExampleCalc);
        files.failAt = c.failAt;
        CalcTable table{};
        const CommandOutcome outcome = RegistrationCommand(files).run(
            CommandPaths::trimmed("/in/c.csv", "/in/calc.csv", "/n"), table, never());
        EXPECT_EQ(outcome.result, -3);
        EXPECT_EQ(outcome.report.message, 2016);
        EXPECT_EQ(outcome.subject, "/n/COND/STANDARD/ball/c.csv");
        EXPECT_EQ(outcome.target, "/n/COND/STANDARD/ball/c.csv");
        EXPECT_EQ(outcome.destination, "");
        EXPECT_EQ(outcome.systemError, c.systemError);
    }

    // The cutting-condition file gone between the check and the registration.
    FakeFileSystem files;
    CalcTable table{};
    const CommandOutcome gone = RegistrationCommand(files).registerConditionFile(
        CommandPaths::trimmed("/in/gone.csv", "", "/n"), table, never());
    EXPECT_EQ(gone.result, -1);
    EXPECT_EQ(gone.subject, "/in/gone.csv");
    EXPECT_EQ(gone.systemError, ENOENT);
}

TEST(CommandBatch, ReadsTheSharedInputsOnceAndRegistersEachFileWithItsOwnTable) {
    TempDir dir;
    const GivenPaths example = exampleInputs(dir);
    const std::string second = dir.write("in/cond2.csv", kExampleCut);
    PosixFileSystem files;
    const RegistrationCommand command(files);
    CalcTable table{};
    const CommandOutcome prepared =
        command.prepareBatch(CommandPaths::trimmed("", example.calFile, example.ntblPath), table);
    ASSERT_EQ(prepared.stage, Stage::Calculation);
    ASSERT_EQ(prepared.result, 0);
    const CalcTable loaded = table;
    EXPECT_NE(loaded, CalcTable{});

    // The calculation file may change or vanish now: what was read is used.
    fs::remove(example.calFile);
    for (const std::string& cut : {example.cutFile, dir.str("none.csv"), second}) {
        SCOPED_TRACE(cut);
        const CommandOutcome o = command.runPrepared(
            CommandPaths::trimmed(cut, example.calFile, example.ntblPath), table, never());
        EXPECT_EQ(table, loaded);
        if (cut == dir.str("none.csv")) {
            EXPECT_EQ(o.stage, Stage::Validation);
            EXPECT_EQ(o.report.message, 2004);
            EXPECT_EQ(o.subject, cut);
            EXPECT_EQ(o.systemError, ENOENT);
            continue;
        }
        EXPECT_EQ(o.stage, Stage::Completed);
        EXPECT_EQ(o.report, (Report{2102, ControlId::PreviwCndFile}));
        EXPECT_EQ(readFile(o.destination), exampleOutput());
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
        EXPECT_EQ(o.stage, c.stage);
        EXPECT_EQ(o.report.message, c.message);
    }
    EXPECT_FALSE(fs::exists(dir.str("ntbl/COND/STANDARD")));
}

}  // namespace
}  // namespace vorlix::testing
