// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/restore_command.h"
#include "command/results.h"

namespace vorlix::testing {
namespace {

struct Any {
    std::string name;
    ResultRow row;
    std::int32_t code;
    bool completes;  // the whole press or restore went through
};

std::vector<Any> everyResult() {
    std::vector<Any> all;
    const auto add = [&](std::string name, const StageResult& r) {
        all.push_back({std::move(name), rowOf(r), codeOf(r), stageOf(r) == Stage::Completed});
    };
    for (int c = static_cast<int>(PathCheck::CutFileNotSet);
         c <= static_cast<int>(PathCheck::NtblWithoutCond); ++c)
        add("check " + std::to_string(c), Validation{static_cast<PathCheck>(c)});
    add("accepted", Validation{});
    for (int c = -2; c <= 0; ++c) add("calc " + std::to_string(c), static_cast<CalcResult>(c));
    for (int c = -5; c <= 2; ++c)
        add("registration " + std::to_string(c), static_cast<RegistrationResult>(c));
    add("completion", Completion{});
    for (int c = -4; c <= 1; ++c) {
        const auto r = static_cast<RestoreResult>(c);
        all.push_back({"restore " + std::to_string(c), rowOf(r), c, r == RestoreResult::Restored});
    }
    return all;
}

// Whatever the result: a failure has its own text and fails the command line
// above a kept file; a declined or cancelled replacement shows nothing and
// ends with 1; only what went all through shows its message and ends with 0.
TEST(ResultTable, EveryResultShowsWhatItsCodeSays) {
    for (const Any& a : everyResult()) {
        SCOPED_TRACE(a.name);
        if (a.code < 0) {
            EXPECT_TRUE(hasText(a.row.message));
            EXPECT_GE(a.row.exitStatus, exit_status::InvalidInput);
            EXPECT_LE(a.row.exitStatus, exit_status::RegistrationFailed);
        } else if (a.code > 0) {
            EXPECT_EQ(a.row.message, 0);
            EXPECT_EQ(a.row.exitStatus, exit_status::Declined);
        } else {
            EXPECT_EQ(a.row.exitStatus, exit_status::Registered);
            EXPECT_EQ(a.row.message != 0, a.completes);
        }
    }
}

TEST(ResultTable, FailuresOfOneStageEndAlike) {
    EXPECT_EQ(rowOf(Validation{PathCheck::NtblWithoutCond}).exitStatus, exit_status::InvalidInput);
    EXPECT_EQ(rowOf(CalcResult::CannotOpen).exitStatus, exit_status::CalculationRejected);
    EXPECT_EQ(rowOf(RegistrationResult::CutFileCannotOpen).exitStatus, exit_status::RegistrationFailed);
    EXPECT_EQ(rowOf(RestoreResult::NoSuchVersion).exitStatus, exit_status::InvalidInput);
    EXPECT_EQ(rowOf(RestoreResult::VersionUnusable).message, msg::VersionUnusable);
    // A restore moves no focus: the window's undo is a menu item.
    EXPECT_EQ(rowOf(RestoreResult::CondFileCannotOpen).focus, Focus::Unchanged);
}

}  // namespace
}  // namespace vorlix::testing
