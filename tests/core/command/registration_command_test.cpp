// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command/registration_command.h"
#include "example_inputs.h"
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

}  // namespace
}  // namespace vorlix::testing
