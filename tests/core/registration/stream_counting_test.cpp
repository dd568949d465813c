// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.h"
#include "registration/condition_stream.h"
#include "stream_blocks.h"

namespace vorlix {
namespace {

using stream_blocks::blocks;
using stream_blocks::expectedText;
using stream_blocks::feed;
using stream_blocks::mixedTable;
using stream_blocks::sharedTable;

// A dry run's file: told what the text holds, never given the text.
class CountingOutput final : public OutputFile {
public:
    // The totals belong to the caller, because the stream owns this object and may destroy it
    // before they are compared.
    explicit CountingOutput(TextCounts& counts) : counts_(counts) {}
    bool write(std::string_view) override {
        ADD_FAILURE() << "text made for a file that only counts";
        return false;
    }
    // Copying is offered on purpose: a stream that chose to copy records would then reach
    // copyWithin and fail the test.
    bool copies() const noexcept override { return true; }
    bool copyWithin(std::uint64_t, std::uint64_t) override {
        ADD_FAILURE() << "a copy made for a file that only counts";
        return false;
    }
    bool countsOnly() const noexcept override { return true; }
    // Adds to the totals and counts the calls, so that a report split into parts would still sum
    // correctly but show up in told().
    bool count(const TextCounts& counts) override {
        ++told_;
        counts_.sections += counts.sections;
        counts_.records += counts.records;
        counts_.lines += counts.lines;
        counts_.bytes += counts.bytes;
        return true;
    }
    bool commit() override { return true; }
    int error() const noexcept override { return 0; }
    std::size_t told() const noexcept { return told_; }

private:
    TextCounts& counts_;
    std::size_t told_ = 0;
};

// The lines of a condition file, counted the plain way.
TextCounts countedLines(const std::string& text) {
    TextCounts counts;
    counts.bytes = text.size();
    // A line counts only once its CR LF is found; text after the last one would add to the bytes
    // alone. For example, "[COND]\r\n" gives one section, one line and 8 bytes.
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string_view line(text.data() + start, end - start);
        ++counts.lines;
        counts.sections += line == "[COND]";
        counts.records += line.starts_with("nc-cond,") || line.starts_with("cal-cond,");
    }
    return counts;
}

// A file that only counts is told, to the byte, what the blocks would write,
// records left out and long numbers included, for any threads, pieces and
// rows spilled, with columns of their own factors and with shared ones.
TEST(ConditionStream, CountsWithoutMakingTheTextWhatItWouldWrite) {
    std::vector<ConditionBlock> all = blocks();
    const double inf = std::numeric_limits<double>::infinity();
    // Infinities, values near the limit of a double, the greatest 32-bit integer, negative numbers
    // and a negative zero stress both the leaving out of records and the length of the numbers.
    all.push_back(
        {{"LEFT OUT", "AND LONG"},
         {{inf, 5, 1.0}, {1e308, 5, 1e308}, {2.0, 7, inf}, {2.0, 2147483647, 3.0}, {-1.5, -20, -0.0}}});
    // 32 MiB holds all of the roughly 12,700 rows at once, so these cases never spill.
    constexpr std::size_t kAll = std::size_t{32} << 20;
    struct Case {
        int workers;
        std::size_t recordsPerUnit;
        std::size_t rowMemory;
    };
    // At 24 bytes a row, 24 * 100 leaves room for 100 rows, so the blocks of 700, 3000 and 9000
    // rows exceed it.
    const Case cases[] = {
        {0, 4096, kAll}, {3, 7, kAll}, {1, 50, 24 * 100}, {-1, 2048, kAll}, {0, 1, 24 * 700}};
    for (const bool shared : {false, true}) {
        const CalcTable table = shared ? sharedTable() : mixedTable();
        const TextCounts expected = countedLines(expectedText(all, table));
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << (shared ? "shared" : "mixed") << " columns, " << c.workers << " workers, "
                         << c.recordsPerUnit << " records, " << c.rowMemory << " bytes of rows");
            TextCounts counted;
            {
                ConditionStream stream(table, {c.workers, c.recordsPerUnit, c.rowMemory});
                auto file = std::make_unique<CountingOutput>(counted);
                // Taken before the move, which hands over the pointer but leaves the object where
                // it is.
                CountingOutput& told = *file;
                stream.open(std::move(file));
                // The case with three workers gets its rows in runs of up to 333, the others one
                // by one.
                feed(stream, all, c.workers == 3);
                ASSERT_TRUE(stream.finish());
                // The totals must come in a single report, however many units and threads took
                // part.
                EXPECT_EQ(told.told(), 1u);
            }
            // Compared after the stream is gone, so anything reported during its destruction would
            // show here too.
            EXPECT_EQ(counted, expected);
        }
    }
}

}  // namespace
}  // namespace vorlix
