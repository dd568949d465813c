// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "buffer_line_source.h"
#include "calc/calculation_reader.h"
#include "failing_line_source.h"

namespace vorlix {
namespace {

// Feeds small in-memory calculation texts to the reader and checks the table that comes back:
// which of the six columns are complete, what their cells hold, and which result and line a failed
// read reports. read() wraps a string in a line source, and rows() repeats one line, so most cases
// are stated by a line and a count. The first field of a line is its label, so field 2 fills
// column 1; rows and columns count from 1. Rows 1 to 8 decide ncRowsComplete and rows 8 to 12
// decide calRowsComplete, so row 8 counts for both.
CalcReadOutcome read(const std::string& text, CalcTable& table) {
    BufferLineSource source(text);
    return readCalculationLines(source, table);
}

std::string rows(int count, const std::string& line) {
    std::string out;
    for (int i = 0; i < count; ++i) out += line + "\n";
    return out;
}

// Eight lines fill rows 1 to 8, but of rows 8 to 12 they reach just row 8, so the second group
// stays incomplete in all six columns.
TEST(CalculationReader, EightNumericRowsGiveNcColumnsOnly) {
    CalcTable table;
    ASSERT_EQ(read(rows(8, "r,1,2,3,4,5,6"), table).result, CalcResult::Loaded);
    for (int c = 1; c <= 6; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(table.column(c).ncRowsComplete, 1);
        EXPECT_EQ(table.column(c).calRowsComplete, 0);
        EXPECT_EQ(table.column(c).processClass, kProcessClassOfColumn[static_cast<std::size_t>(c - 1)]);
        // Each column holds its own number, so a field stored one column off would show here.
        EXPECT_EQ(table.column(c).row(5), c);
    }
}

TEST(CalculationReader, OnlyField4NumericMakesColumn3Usable) {
    CalcTable table;
    // The fields after the label are x, empty, 7 and y: column 3 gets the 7, columns 1 and 4 hold
    // text, column 2 is empty, and columns 5 and 6 have no field at all. Twelve rows complete both
    // groups of column 3.
    ASSERT_EQ(read(rows(12, "r,x,,7,y"), table).result, CalcResult::Loaded);
    for (int c = 1; c <= 6; ++c) {
        SCOPED_TRACE(c);
        const int expected = c == 3 ? 1 : 0;
        EXPECT_EQ(table.column(c).ncRowsComplete, expected);
        EXPECT_EQ(table.column(c).calRowsComplete, expected);
    }
    // A successful read sets the class of the unusable columns too, not just that of column 3.
    EXPECT_EQ(table.column(3).processClass, 1);
    EXPECT_EQ(table.column(1).processClass, 4);
    EXPECT_EQ(table.column(6).processClass, 6);
    EXPECT_EQ(table.column(3).row(12), 7.0);
}

TEST(CalculationReader, GroupsOverlapInRowEight) {
    // Column 1: rows 1-8 only; column 2: rows 8-12 only; column 3: row 8 missing.
    std::string text;
    for (int r = 1; r <= 12; ++r) {
        const std::string c1 = r <= 8 ? "1" : "";
        const std::string c2 = r >= 8 ? "2" : "";
        const std::string c3 = r == 8 ? "" : "3";
        // Row 8 becomes "row,1,2," and row 9 becomes "row,,2,3", so an empty field keeps the later
        // ones in their columns.
        text += "row," + c1 + "," + c2 + "," + c3 + "\n";
    }
    CalcTable table;
    ASSERT_EQ(read(text, table).result, CalcResult::Loaded);
    EXPECT_EQ(table.column(1).ncRowsComplete, 1);
    EXPECT_EQ(table.column(1).calRowsComplete, 0);
    EXPECT_EQ(table.column(2).ncRowsComplete, 0);
    EXPECT_EQ(table.column(2).calRowsComplete, 1);
    EXPECT_EQ(table.column(3).ncRowsComplete, 0);
    EXPECT_EQ(table.column(3).calRowsComplete, 0);
    EXPECT_EQ(table.column(3).row(1), 3.0);  // values stay although the column is unusable
}

TEST(CalculationReader, CommentsBlankLinesAndLabelOnlyLines) {
    CalcTable table;
    // Indented "#" is a comment; a label-only line still takes row 1.
    const std::string text = "  # heading\n\n\r\nlabel\n" + rows(7, "r,9") + "r,9 # not a comment\n";
    EXPECT_EQ(read(text, table).result, CalcResult::Invalid);  // row 1 is absent, so no column completes
    // The heading and the two blank lines take no row, so the label is row 1 and the first "r,9"
    // is row 2.
    EXPECT_EQ(table.column(1).row(2), 9.0);
    EXPECT_EQ(table.column(1).row(1), 0.0);

    // Without the label-only line the eight data lines start at row 1 and complete the first
    // group.
    const std::string shifted = "# c\n" + rows(8, "r,9") + "\r\n";
    EXPECT_EQ(read(shifted, table).result, CalcResult::Loaded);
}

TEST(CalculationReader, FailuresAndWhatTheyLeave) {
    CalcTable table;
    EXPECT_EQ(read("", table).result, CalcResult::Invalid);
    EXPECT_EQ(read("# only\n\n", table).result, CalcResult::Invalid);

    const CalcReadOutcome late = read(rows(12, "r,1") + "r,\"2\n", table);
    EXPECT_EQ(late.result, CalcResult::Invalid);  // a thirteenth line's quote still fails the read
    EXPECT_EQ(late.line, 13u);
    // The failure comes after twelve stored rows: their values stay, but the class and both
    // completeness flags are not set, so a caller has to go by the result and not by the values.
    EXPECT_EQ(table.column(1).row(12), 1.0);
    EXPECT_EQ(table.column(1).processClass, 0);
    EXPECT_EQ(table.column(1).ncRowsComplete, 0);

    const CalcReadOutcome early = read("# c\nr,1,\"2\n", table);
    EXPECT_EQ(early.result, CalcResult::Invalid);
    EXPECT_EQ(early.line, 2u);
}

TEST(CalculationReader, QuotedCommasJoinDigitsAndPlainCommasSplit) {
    CalcTable table;
    // Inside quotes the comma is dropped and the digits join, so "1,5" is 15 in column 1; the bare
    // 1,5 after it fills columns 2 and 3.
    ASSERT_EQ(read(rows(8, "r,\"1,5\",1,5"), table).result, CalcResult::Loaded);
    EXPECT_EQ(table.column(1).row(1), 15.0);
    EXPECT_EQ(table.column(2).row(1), 1.0);
    EXPECT_EQ(table.column(3).row(1), 5.0);
}

TEST(CalculationReader, ReadResetsTheTableFirst) {
    CalcTable table;
    ASSERT_EQ(read(rows(12, "r,1,1,1,1,1,1"), table).result, CalcResult::Loaded);
    // Five empty fields stand between the label and the 2, which puts it in column 6. If the first
    // read's values survived, column 1 would still hold 1 and be complete.
    ASSERT_EQ(read(rows(8, "r,,,,,,2"), table).result, CalcResult::Loaded);
    EXPECT_EQ(table.column(1).row(1), 0.0);
    EXPECT_EQ(table.column(1).ncRowsComplete, 0);
    EXPECT_EQ(table.column(6).ncRowsComplete, 1);
    EXPECT_EQ(table.column(6).calRowsComplete, 0);
}

// 310 digits read as infinity; such a field is absent, so its column is not
// complete and no "inf" can reach a condition file.
TEST(CalculationReader, FieldBeyondTheDoubleRangeIsAbsent) {
    // This is 10 to the power 309, beyond the largest double of about 1.8e308; the 1e308 used
    // further down still fits.
    const std::string huge = "1" + std::string(309, '0');
    CalcTable table;
    // The read still succeeds, because column 2 is complete in rows 1 to 8 and one usable column
    // is enough.
    ASSERT_EQ(read(rows(7, "r,1,2") + "r," + huge + ",2\n", table).result, CalcResult::Loaded);
    EXPECT_EQ(table.column(1).ncRowsComplete, 0);
    EXPECT_EQ(table.column(1).row(8), 0.0);
    EXPECT_EQ(table.column(2).ncRowsComplete, 1);

    // The largest finite values still count.
    const std::string large = "1" + std::string(308, '0');
    ASSERT_EQ(read(rows(7, "r,1") + "r," + large + "\n", table).result, CalcResult::Loaded);
    EXPECT_EQ(table.column(1).ncRowsComplete, 1);
    EXPECT_EQ(table.column(1).row(8), 1e308);
}

TEST(CalculationReader, ReadErrorCountsAsCannotOpenAndLeavesTheTableZero) {
    CalcTable table;
    testing::LinesThenReadError source(rows(12, "r,1,1,1,1,1,1"));
    // These twelve rows would load by themselves. Unlike a bad quote, a read error leaves no
    // values behind: the table equals a new one.
    EXPECT_EQ(readCalculationLines(source, table).result, CalcResult::CannotOpen);
    EXPECT_EQ(table, CalcTable{});
}

}  // namespace
}  // namespace vorlix
