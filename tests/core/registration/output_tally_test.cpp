// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "buffer_line_source.h"
#include "calc/calculation_reader.h"
#include "example_inputs.h"
#include "platform/posix_file_system.h"
#include "registration/output_tally.h"
#include "registration/registration.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

struct Lines {
    std::uint64_t sections = 0, records = 0, all = 0;
};

// The lines of a written condition file, counted by their marks.
Lines countLines(const std::string& text) {
    Lines n;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line == "[COND]\r") ++n.sections;
        if (line.starts_with("nc-cond,") || line.starts_with("cal-cond,")) ++n.records;
        ++n.all;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return n;
}

CalcTable tableOf(const std::string& calc) {
    CalcTable table;
    BufferLineSource lines(calc);
    EXPECT_EQ(readCalculationLines(lines, table).result, CalcResult::Loaded);
    return table;
}

std::string manyRows(std::size_t rows) {
    std::string text;
    for (std::size_t i = 0; i < rows; ++i) text += std::to_string(1 + i % 97) + ".5,800,300\n";
    return text;
}

// The counts a registration reports are those of the file it wrote, and the
// writing it tells ends with every byte of that file, its share whole.
TEST(OutputTally, CountsWhatTheFileHoldsAndTheWritingEndsWhole) {
    // Only the first column, with rows 1-8 alone: one group.
    const std::string ncOnly =
        "spindl,0.8\ncutfeed,1\naprfeed,0.5\nextfeed,2\npfdfeed,0.3\nsldfeed,1.5\n"
        "slowdnhgt,0.25\ntukilen,3\n";
    struct Case {
        const char* name;
        std::string cut;
        std::string calc;
    };
    const Case cases[] = {
        {"the example", kExampleCut, kExampleCalc},
        {"names gathered over lines, a block without rows dropped",
         "TOOL_TYPE,ball\nWORK_MAT,A\nWORK_MAT,B,C\n1,2,3\n2,3,4\nWORK_MAT,D\nWORK_MAT,E\n", kExampleCalc},
        {"one group", kExampleCut, ncOnly},
        // 1e308 by 3 (R8) or a feed of 1e308 by 2 (R4) is no number: those records are left out.
        {"records whose values are not finite",
         "TOOL_TYPE,ball\nWORK_MAT,A,B\n1,800,300\n1" + std::string(308, '0') + ",800,300\n2,800,1" +
             std::string(308, '0') + "\n",
         kExampleCalc},
        {"blocks large enough to be copied within the file",
         "TOOL_TYPE,ball\nWORK_MAT,A,B,C\n" + manyRows(3000) + "WORK_MAT,D,E\n" + manyRows(1500),
         kExampleCalc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.mkdir("ntbl/COND");
        PosixFileSystem files;
        std::vector<std::uint64_t> written;
        std::vector<double> shares;
        RunWatch watch;
        watch.written = [&](std::uint64_t bytes, double share) {
            written.push_back(bytes);
            shares.push_back(share);
        };
        const RegistrationOutcome outcome = registerConditions(
            files, dir.str("ntbl"), dir.write("in/cond1.csv", c.cut), tableOf(c.calc),
            [](const std::string&) { return true; }, {}, {}, {}, {}, nullptr, watch);
        ASSERT_EQ(outcome.result, RegistrationResult::Registered);
        const std::string text = readFile(outcome.conditionFilePath);
        const Lines lines = countLines(text);
        EXPECT_EQ(outcome.sections, lines.sections);
        EXPECT_EQ(outcome.records, lines.records);
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.back(), text.size());
        EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
        // Within a few percent where copies are estimated by the lines written.
        EXPECT_GT(shares.back(), 0.95);
        EXPECT_LE(shares.back(), 1.0);
    }
}

// The share is told only once the reading ended: before, nothing is known of the whole.
TEST(OutputTally, ShareIsNegativeUntilTheLinesAreExpected) {
    struct Sink final : OutputFile {
        bool write(std::string_view) override { return true; }
        bool commit() override { return true; }
        int error() const noexcept override { return 0; }
    };
    std::vector<double> shares;
    WatchedOutput out(std::make_unique<Sink>(),
                      [&](std::uint64_t, double share) { shares.push_back(share); });
    out.write("[COND]\r\nwork-mat=A\r\n");
    out.expect(4);
    out.write("a\r\nb\r\n");
    EXPECT_EQ(shares, (std::vector<double>{-1.0, 1.0}));
    OutputTally tally(tableOf(kExampleCalc));
    const CuttingRow rows[] = {{1.0, 800, 300.0}, {2.0, 500, 120.0}};
    tally.addRows(rows);
    tally.closeBlock(3);
    EXPECT_EQ(tally.sections(), 3u);
    EXPECT_EQ(tally.records(), 12u);                // 3 names x 2 groups x 2 rows
    EXPECT_EQ(tally.lines(), 3u * 5 + 3 * 2 + 12);  // heads, group heads, records
}

}  // namespace
}  // namespace vorlix::testing
