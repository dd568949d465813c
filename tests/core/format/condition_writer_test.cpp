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
