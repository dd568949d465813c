// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "condition_block.h"
#include "example_inputs.h"
#include "format/condition_writer.h"

namespace vorlix {
namespace {

CalcTable exampleTable() {
    CalcTable table;
    CalcColumn& c = table.column(1);
    c.processClass = 4;
    c.ncRowsComplete = 1;
    c.calRowsComplete = 1;
    c.values = {0.8, 1.0, 0.5, 2.0, 0.3, 1.5, 0.25, 3.0, 0.1, 0.05, 0.01, 0.2};
    return table;
}

ConditionBlock exampleBlock() { return {{"MAT-A", "MAT-B"}, {{1.0, 800, 300.0}, {2.0, 500, 120.0}}}; }

TEST(ConditionWriter, WritesTheExampleBlockByteForByte) {
    std::string out;
    writeConditionBlock(exampleBlock(), exampleTable(), out);
    EXPECT_EQ(out, testing::exampleSection("MAT-A") + testing::exampleSection("MAT-B"));
}

TEST(ConditionWriter, FlagsChooseTheRecordGroups) {
    CalcTable table = exampleTable();
    const ConditionBlock block{{"M"}, {{1.0, 800, 300.0}}};

    table.column(1).calRowsComplete = 0;
    std::string ncOnly;
    writeConditionBlock(block, table, ncOnly);
    EXPECT_NE(ncOnly.find("nc-cond,"), std::string::npos);
    EXPECT_EQ(ncOnly.find("cal-cond"), std::string::npos);

    table.column(1).calRowsComplete = 1;
    table.column(1).ncRowsComplete = 0;
    std::string calOnly;
    writeConditionBlock(block, table, calOnly);
    EXPECT_EQ(calOnly,
              "[COND]\r\nwork-mat=M\r\nprcscls=4\r\ndown-flag=0\r\npitch-flag=0\r\n"
              "#cal-cond,cut-dia,tls-tukilen,d-pitch,h-pitch,scltol,thick\r\n"
              "cal-cond,1.000,3.000,0.100,0.050,0.010,0.200\r\n");

    table.column(1).calRowsComplete = 0;
    std::string none;
    writeConditionBlock(block, table, none);
    EXPECT_EQ(none, "");
}

TEST(ConditionWriter, SectionsGoByMaterialThenColumn) {
    CalcTable table;
    for (int c = 1; c <= 6; ++c) {
        table.column(c).processClass = kProcessClassOfColumn[static_cast<std::size_t>(c - 1)];
        table.column(c).ncRowsComplete = 1;
    }
    std::string out;
    writeConditionBlock({{"A", "B"}, {{1.0, 1, 1.0}}}, table, out);
    std::string order;
    for (std::size_t at = 0; (at = out.find("work-mat=", at)) != std::string::npos; ++at)
        order += out.substr(at + 9, 1) + out.substr(out.find("prcscls=", at) + 8, 1);
    EXPECT_EQ(order, "A4A5A1A2A3A6B4B5B1B2B3B6");
}

TEST(ConditionWriter, DrainKeepsTheBufferSmallAndTheBytesTheSame) {
    ConditionBlock block{{"A", "B"}, {}};
    for (int i = 0; i < 500; ++i) block.cuttingRows.push_back({1.0 + i, 100 + i, 2.0 * i});
    std::string whole;
    writeConditionBlock(block, exampleTable(), whole);

    std::string drained;
    std::string buffer;
    std::size_t largest = 0;
    writeConditionBlock(
        block, exampleTable(), buffer,
        [&](std::string& b) {
            largest = std::max(largest, b.size());
            drained += b;
            b.clear();
        },
        1000);
    drained += buffer;
    EXPECT_EQ(drained, whole);
    EXPECT_GT(largest, 0u);
    EXPECT_LT(largest, 1200u);  // one record past the mark at most
    EXPECT_LT(buffer.size(), 1000u);
}

TEST(ConditionWriter, SpindleIsTruncatedAndNeverZero) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::int32_t n;
        double r1;
        std::int32_t expected;
    };
    const Case cases[] = {
        {100, 0.29, 28},  // 28.999999999999996
        {800, 0.8, 640},
        {0, 0.8, 1},
        {800, 0.0, 1},
        {40, 0.02, 1},
        {2147483647, 1.0, 2147483647},
        {2147483647, 2.0, 2147483647},
        {1, inf, 2147483647},
        {0, inf, 1},
        {-2000000000, 2.0, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " x " << c.r1);
        EXPECT_EQ(spindleValue(c.n, c.r1), c.expected);
    }
}

// A product beyond the double range is infinity; the record holding it is left
// out, the rest of its section is written, and the spindle speed saturates.
TEST(ConditionWriter, RecordsWithAValueBeyondTheDoubleRangeAreLeftOut) {
    CalcTable table = exampleTable();
    CalcColumn& col = table.column(1);
    const ConditionBlock block{{"M"}, {{1e300, 800, 300.0}, {2.0, 500, 1e300}, {1.0, 800, 300.0}}};
    col.values[7] = 1e10;  // R8: tls-tukilen of the first row overflows, in both groups
    col.values[1] = 1e10;  // R2: cutfeed of the second row overflows
    std::string out;
    writeConditionBlock(block, table, out);
    EXPECT_EQ(out,
              "[COND]\r\nwork-mat=M\r\nprcscls=4\r\ndown-flag=0\r\npitch-flag=0\r\n"
              "#cut-cond,cut-dia,tls-tukilen,spindl,cutfeed,aprfeed,extfeed,pfdfeed,sldfeed,slowdnhgt\r\n"
              "nc-cond,1.000,10000000000.000,640,3000000000000.000,150.000,600.000,90.000,450.000,0.250\r\n"
              "#cal-cond,cut-dia,tls-tukilen,d-pitch,h-pitch,scltol,thick\r\n"
              "cal-cond,2.000,20000000000.000,0.200,0.100,0.010,0.200\r\n"
              "cal-cond,1.000,10000000000.000,0.100,0.050,0.010,0.200\r\n");

    // An infinite scltol or thick leaves out every cal-cond record of the column.
    col.values[7] = 3.0;
    col.values[10] = std::numeric_limits<double>::infinity();
    std::string noCal;
    writeConditionBlock(block, table, noCal);
    EXPECT_EQ(noCal.find("\ncal-cond,"), std::string::npos);
    EXPECT_NE(noCal.find("#cal-cond,"), std::string::npos);
    EXPECT_EQ(noCal.find("inf"), std::string::npos);
    EXPECT_EQ(noCal.find("nan"), std::string::npos);

    // Saturation keeps a record whose spindle product overflows.
    col.values[0] = 1e308;
    std::string saturated;
    writeConditionBlock({{"M"}, {{1.0, 800, 300.0}}}, table, saturated);
    EXPECT_NE(saturated.find("nc-cond,1.000,3.000,2147483647,"), std::string::npos);
}

template <typename... Args>
std::string printed(const char* format, Args... args) {
    char buf[4096];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// The records of one column as printf writes them, record by record.
std::string printedRecords(const CalcColumn& col, RecordGroup group, const std::vector<CuttingRow>& rows) {
    const auto R = [&](int n) { return col.values[static_cast<std::size_t>(n - 1)]; };
    std::string out;
    for (const CuttingRow& row : rows) {
        const double d = row.diameter;
        const double f = row.feedRate;
        if (group == RecordGroup::Nc) {
            const double v[] = {d, R(8) * d, R(2) * f, R(3) * f, R(4) * f, R(5) * f, R(6) * f, R(7) * d};
            if (!std::all_of(std::begin(v), std::end(v), [](double x) { return std::isfinite(x); })) continue;
            out += printed("nc-cond,%.3f,%.3f,%d,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\r\n", v[0], v[1],
                           spindleValue(row.spindleSpeed, R(1)), v[2], v[3], v[4], v[5], v[6], v[7]);
        } else {
            const double v[] = {d, R(8) * d, R(9) * d, R(10) * d, R(11), R(12)};
            if (!std::all_of(std::begin(v), std::end(v), [](double x) { return std::isfinite(x); })) continue;
            out += printed("cal-cond,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\r\n", v[0], v[1], v[2], v[3], v[4], v[5]);
        }
    }
    return out;
}

// The texts of a diameter or a feed rate that the rows before repeat are
// copied, not formatted again: a run of equal operands, 0.0 after -0.0, an
// operand equal to that of a record left out, a record left out between two
// that repeat a diameter, a spindle that saturates between equal diameters,
// and values at the rounding of the third decimal.
TEST(ConditionWriter, RepeatedOperandsKeepThePrintfTexts) {
    CalcTable table = exampleTable();
    CalcColumn& col = table.column(1);
    col.values[0] = 2.0;   // R1: 2147483647 × 2 saturates
    col.values[1] = 1e10;  // R2: a feed of 1e300 leaves its record out
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<CuttingRow> rows = {{2.0, 800, 300.0},
                                          {2.0, 900, 300.0},
                                          {2.0, 2147483647, 150.0},
                                          {2.0, 1, 150.0},
                                          {-0.0, 5, 150.0},
                                          {0.0, 5, 150.0},
                                          {0.0, 5, -0.0},
                                          {0.0, 5, 0.0},
                                          {3.0, 1, 1e300},
                                          {3.0, 2, 7.0},
                                          {3.0, 2, 7.0},
                                          {0.9995, 3, 0.9995},
                                          {0.9995, 3, 0.9995},
                                          {999999.9995, 4, 999.9995},
                                          {999999.9995, 4, 999.9995},
                                          {inf, 5, 1.0},
                                          {inf, 5, 1.0},
                                          {1e300, 6, 2.0},
                                          {2.0, 7, 2.0},
                                          {2.0, 8, 1e300},
                                          {2.0, 9, 2.0}};
    // The usual short scltol and thick, then ones longer than the tail's
    // fixed-size copy.
    const std::array<double, 2> usual = {col.values[10], col.values[11]};
    for (const std::array<double, 2>& tail : {usual, std::array<double, 2>{1e20, 2e20}}) {
        SCOPED_TRACE(tail[0]);
        col.values[10] = tail[0];
        col.values[11] = tail[1];
        const ConditionFormat format(table);
        for (RecordGroup group : {RecordGroup::Nc, RecordGroup::Cal}) {
            SCOPED_TRACE(group == RecordGroup::Nc ? "nc-cond" : "cal-cond");
            RecordBuffer run;
            format.appendRecords(run, group, 1, rows.data(), rows.size());
            EXPECT_EQ(std::string(run.text()), printedRecords(col, group, rows));
        }
    }
}

// Each distinct operand's texts are kept per thread, format and column and
// copied when it comes again, in any order: operands drawn from a small pool
// (with the edge cases above among them) and from an endless supply, in runs
// of every size around the point where the memo is judged, for two formats
// and two columns in turn on one thread, and on a second thread; every text
// as printf writes it.
TEST(ConditionWriter, RepeatedOperandsInAnyOrderKeepThePrintfTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> pool = {1.0,     2.5,    12.3456, 0.9995,   999999.9995, -0.0,     0.0,
                                      1e300,   inf,    1e-9,    0.0005,   300.0,       7.125,    1e6,
                                      123.455, 0.0625, 20.9,    999.9995, 2.0,         1048575.5};
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<int> speed(0, 30000);
    std::uniform_real_distribution<double> endless(0.0, 2000.0);
    // From the pool, then endless operands, then the pool again: the memo is
    // judged on the first records of each run.
    std::vector<CuttingRow> rows;
    for (int i = 0; i < 3000; ++i) {
        const bool fresh = i >= 1000 && i < 2000;
        rows.push_back(
            {fresh ? endless(rng) : pool[pick(rng)], speed(rng), fresh ? endless(rng) : pool[pick(rng)]});
    }
    CalcTable tables[2] = {exampleTable(), exampleTable()};
    for (CalcTable& t : tables) t.column(2) = t.column(1);
    tables[0].column(2).values = {1.1, 1.2, 0.3, 4.0, 0.7, 1.25, 0.5, 2.5, 0.2, 0.125, 0.01, 0.2};
    tables[1].column(1).values = {0.9, 1e10, 0.5, 2.0, 0.3, 1.5, 0.25, 3.0, 0.1, 0.05, 1e20, 2e20};
    const ConditionFormat formats[2] = {ConditionFormat(tables[0]), ConditionFormat(tables[1])};
    const auto check = [&] {
        for (const std::size_t run : {std::size_t{1}, std::size_t{7}, std::size_t{128}, std::size_t{129},
                                      std::size_t{1000}, rows.size()}) {
            SCOPED_TRACE(run);
            for (int round = 0; round < 2; ++round) {
                for (std::size_t f = 0; f < 2; ++f) {
                    for (int c = 1; c <= 2; ++c) {
                        for (RecordGroup group : {RecordGroup::Nc, RecordGroup::Cal}) {
                            RecordBuffer out;
                            for (std::size_t at = 0; at < rows.size(); at += run) {
                                const std::size_t n = std::min(run, rows.size() - at);
                                formats[f].appendRecords(out, group, c, rows.data() + at, n);
                            }
                            const std::string expected = printedRecords(tables[f].column(c), group, rows);
                            ASSERT_EQ(std::string(out.text()), expected)
                                << "format " << f << " column " << c << " round " << round;
                            // A dry run counts the same records and bytes without the text.
                            ConditionFormat::Measure measured;
                            for (std::size_t at = 0; at < rows.size(); at += run) {
                                const ConditionFormat::Measure m = formats[f].measureRecords(
                                    group, c, rows.data() + at, std::min(run, rows.size() - at));
                                measured.records += m.records;
                                measured.bytes += m.bytes;
                            }
                            EXPECT_EQ(measured.records, static_cast<std::size_t>(std::count(
                                                            expected.begin(), expected.end(), '\n')));
                            EXPECT_EQ(measured.bytes, expected.size());
                        }
                    }
                }
            }
        }
    };
    check();
    std::thread other(check);
    other.join();
}

// The desktop program adopts the user's locale; the file must not change with it.
TEST(ConditionWriter, OutputIgnoresACommaDecimalLocale) {
    std::string before;
    writeConditionBlock(exampleBlock(), exampleTable(), before);
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if ((found = std::setlocale(LC_ALL, name)) != nullptr) break;
    // scripts/install-deps.sh generates de_DE.UTF-8; without one this test cannot tell anything.
    ASSERT_NE(found, nullptr) << "no comma-decimal locale is installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    std::string after;
    writeConditionBlock(exampleBlock(), exampleTable(), after);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(std::string(probe), "1,5");  // the locale really is in force
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace vorlix
