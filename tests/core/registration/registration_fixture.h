// SPDX-License-Identifier: MIT
// The registration over a machining-technology folder on disk, shared by
// the tests of what it writes and of how it replaces a file.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "buffer_line_source.h"
#include "calc/calculation_reader.h"
#include "example_inputs.h"
#include "platform/posix_file_system.h"
#include "registration/registration.h"
#include "temp_dir.h"

// Not in an anonymous namespace: both test files must share one fixture
// class for GoogleTest to accept the suite.
namespace vorlix::testing {

inline std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

inline CalcTable exampleTable() {
    CalcTable table;
    BufferLineSource lines(kExampleCalc);
    EXPECT_EQ(readCalculationLines(lines, table).result, CalcResult::Loaded);
    return table;
}

// A machining-technology folder with COND on disk, and the questions asked.
class Registration : public ::testing::Test {
protected:
    Registration() { dir.mkdir("ntbl/COND"); }

    RegistrationOutcome run(const std::string& cutFile, bool replace = false) {
        return registerConditions(files, ntbl, cutFile, table, [this, replace](const std::string& name) {
            questions.push_back(name);
            return replace;
        });
    }
    RegistrationOutcome runText(const std::string& cutText, bool replace = false) {
        return run(dir.write("in/cond1.csv", cutText), replace);
    }
    std::string destination(const std::string& name = "cond1.csv") const {
        return ntbl + "/COND/STANDARD/ball/" + name;
    }

    TempDir dir;
    PosixFileSystem files;
    std::string ntbl = dir.str("ntbl");
    CalcTable table = exampleTable();
    std::vector<std::string> questions;
};

}  // namespace vorlix::testing
