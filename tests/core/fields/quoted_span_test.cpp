// SPDX-License-Identifier: MIT
#include "fields/quoted_span.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer_line_source.h"
#include "calc/calculation_reader.h"
#include "command/registration_command.h"
#include "example_inputs.h"
#include "fake_file_system.h"
#include "registration/line_reader.h"
#include "registration/registration.h"

namespace vorlix {
namespace {

using K = NoteKind;

struct Seen {
    std::size_t line;
    NoteKind kind;
    std::size_t number;  // of a span, its last line
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{line " << s.line << ", kind " << static_cast<int>(s.kind) << ", number " << s.number
              << "}";
}

std::vector<Seen> seen(const std::vector<ReadingNote>& notes) {
    std::vector<Seen> out;
    for (const ReadingNote& n : notes) out.push_back({n.line, n.kind, n.number});
    return out;
}

std::string rows(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "1,2,3\n";
    return out;
}

std::string calcLines(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "r,1,2,3,4,5,6\n";
    return out;
}

struct SpanCase {
    const char* name;
    bool calculation;  // else a cutting-condition file, registered
    std::string text;
    std::vector<Seen> expected;  // the fragments' own notes are gone
    bool fails = false;
    std::size_t failingLine = 0;
    // The note that the failure names as its reason; 0: none.
    std::size_t reasonLine = 0;
};

// Each case would give the notes of its fragments (names dropped, rows with
// blanks, a shifted row) without the cell that spans lines.
const SpanCase kSpanCases[] = {
    // «WORK_MAT,"S50C» and «WORK_MAT,B",C» each drop a name of quotes.
    {"FragmentsOnKeyLines",
     false,
     "TOOL_TYPE,ball\nWORK_MAT,A,\"S50C\nWORK_MAT,B\",C\n1,2,3\n",
     {{2, K::QuotedLineBreak, 3}}},
    // A row with a blank inside the cell, a noted row after it.
    {"RowsInsideTheCell",
     false,
     "TOOL_TYPE,ball\nWORK_MAT,M,\"A\n1, 2,3\n1,2,3\nWORK_MAT,B\"\n1, 2,3\n",
     {{2, K::QuotedLineBreak, 5}, {6, K::CutRowWhiteSpace, 0}}},
    {"CommentsOnly",
     false,
     "# speeds \"by\n# diameter\" (mm)\nTOOL_TYPE,ball\nWORK_MAT,A\n1,2,3\n",
     {{1, K::QuotedLineBreak, 2}}},
    // A heading cell of a Japanese sheet: «"# 切削条件<LF>(ボール)",,» fails at its first line.
    {"CommentHeadingSpanningLines",
     false,
     "\"# "
     "\xE5\x88\x87\xE5\x89\x8A\xE6\x9D\xA1\xE4\xBB\xB6\n(\xE3\x83\x9C\xE3\x83\xBC\xE3\x83\xAB)\",,\nTOOL_"
     "TYPE,"
     "ball\nWORK_MAT,A\n1,2,3\n",
     {{1, K::QuotedLineBreak, 2}},
     true,
     1,
     1},
    // The line that closes a name's cell fails; the span is the reason.
    {"ClosingFragmentFails",
     false,
     "TOOL_TYPE,ball\nWORK_MAT,\"S50C\n(carbon)\",B\n1,2,3\n",
     {{2, K::QuotedLineBreak, 3}},
     true,
     3,
     2},
    // The span of lines 1-2 is no reason of a stray quote on line 4.
    {"EarlierSpanIsNoReason",
     false,
     "WORK_MAT,\"A\nWORK_MAT,B\"\nTOOL_TYPE,ball\n1,2,\"3\n",
     {{1, K::QuotedLineBreak, 2}},
     true,
     4,
     0},
    // A quote nothing closes keeps its line's notes.
    {"UnclosedAtTheEnd",
     false,
     "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,3\n1, 2,3\nWORK_MAT,\"S50C\n\n",
     {{4, K::CutRowWhiteSpace, 0}, {5, K::CutNameDropped, 0}}},
    {"ClosedAtTheLimit",
     false,
     "TOOL_TYPE,ball\nWORK_MAT,M,\"A\n" + rows(19) + "WORK_MAT,B\"\n",
     {{2, K::QuotedLineBreak, 22}}},
    // Past the limit the quotes are two stray ones.
    {"ClosedPastTheLimit",
     false,
     "TOOL_TYPE,ball\nWORK_MAT,M,\"A\n" + rows(20) + "WORK_MAT,B\"\n",
     {{2, K::CutNameDropped, 0}, {23, K::CutNameDropped, 0}}},
    // Across the line reader's chunks of 4096 lines.
    {"AcrossAChunk",
     false,
     "TOOL_TYPE,ball\nWORK_MAT,A\n" + rows(4093) + "WORK_MAT,\"S50C\nWORK_MAT,(carbon)\",B\n1, 2,3\n",
     {{4096, K::QuotedLineBreak, 4097}, {4098, K::CutRowWhiteSpace, 0}}},
    // «,,,,,,» inside the cell is no blank row of its own, though it is counted
    // (the thirteenth data line says so).
    {"CalcCommentsSpanningLines",
     true,
     "# factors \"by\n,,,,,,\n# class\"\n" + calcLines(12),
     {{1, K::QuotedLineBreak, 3}, {15, K::CalcBeyondTwelveRows, 0}}},
    {"CalcLabelSpanningLines",
     true,
     calcLines(2) + "\"cut\nfeed\",1\n" + calcLines(9),
     {{3, K::QuotedLineBreak, 4}},
     true,
     3,
     3},
    {"CalcClosingFragmentFails",
     true,
     "#  factors \"by\n\",1\n" + calcLines(12),
     {{1, K::QuotedLineBreak, 2}},
     true,
     2,
     1},
    {"CalcUnclosed", true, calcLines(12) + "# \"x\nspindl\n", {{14, K::CalcBeyondTwelveRows, 0}}},
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class QuotedSpans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(QuotedSpans, GiveOneNoteForTheirLines) {
    const SpanCase& c = GetParam();
    CommandOutcome outcome;
    NoteCollector* notes = nullptr;
    if (c.calculation) {
        BufferLineSource source(c.text);
        CalcTable table;
        const CalcReadOutcome read = readCalculationLines(source, table, outcome.calculationNotes);
        EXPECT_EQ(read.result == CalcResult::Invalid, c.fails);
        outcome.result = read.result;
        outcome.atFault.line = read.line;
        notes = &outcome.calculationNotes;
    } else {
        testing::FakeFileSystem files;
        for (const char* folder : {"/n", "/n/COND", "/in"}) files.addFolder(folder);
        files.addFile("/in/c.csv", c.text);
        BufferLineSource calc(testing::kExampleCalc);
        CalcTable table;
        readCalculationLines(calc, table);
        const RegistrationOutcome registered =
            registerConditions(files, "/n", "/in/c.csv", table, [](const std::string&) { return true; }, {},
                               {}, {}, {&outcome.cuttingNotes, false});
        EXPECT_EQ(registered.result == RegistrationResult::CuttingRowsInvalid, c.fails);
        outcome.result = registered.result;
        outcome.atFault.line = registered.line;
        notes = &outcome.cuttingNotes;
    }
    EXPECT_EQ(seen(notes->notes()), c.expected);
    for (const ReadingNote& n : notes->kept())
        EXPECT_EQ(n.file, c.calculation ? NoteFile::Calculation : NoteFile::CuttingCondition);
    if (!c.fails) return;
    EXPECT_EQ(outcome.atFault.line, c.failingLine);
    const ReadingNote* reason = reasonNote(outcome);
    if (c.reasonLine == 0) {
        EXPECT_EQ(reason, nullptr);
        return;
    }
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->kind, K::QuotedLineBreak);
    EXPECT_EQ(reason->line, c.reasonLine);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuotedSpans, ::testing::ValuesIn(kSpanCases),
                         [](const ::testing::TestParamInfo<SpanCase>& param) { return param.param.name; });

// The spans of the line reader's items, in chunks of a few lines on one
// thread or several: a cell opened in one chunk is closed in another.
TEST(QuotedSpans, AreTheSameWhereverChunksEnd) {
    const std::string text =
        "WORK_MAT,\"S50C\n1, 2,3\nWORK_MAT,B\",C\n1, 2,3\n# x \"y\n\n# z\"\n4.0 10000 1200\n\"\n1,2,3\n\"\n";
    const std::vector<Seen> expected = {{1, K::QuotedLineBreak, 3},
                                        {4, K::CutRowWhiteSpace, 0},
                                        {5, K::QuotedLineBreak, 7},
                                        {8, K::CutRowNoComma, 0},
                                        {9, K::QuotedLineBreak, 11}};
    for (const int workers : {0, 2}) {
        for (std::size_t chunk = 1; chunk <= 5; ++chunk) {
            SCOPED_TRACE(::testing::Message() << workers << " workers, " << chunk << " lines a chunk");
            BufferLineSource source(text);
            LineReader reader(source, workers, chunk);
            NoteCollector collector;
            QuotedSpanWatch spans(NoteFile::CuttingCondition,
                                  [&collector](std::span<const ReadingNote> notes, std::size_t leftOut) {
                                      collector.countLeftOut(leftOut);
                                      for (const ReadingNote& n : notes) collector.add(n);
                                  });
            ReadItem item;
            while (reader.next(item)) spans.take(item.notes, item.oddQuoteLines);
            spans.finish();
            EXPECT_EQ(seen(collector.notes()), expected);
        }
    }
}

// A file of stray quotes: one cell open at a time, and its held notes bounded.
TEST(QuotedSpans, StrayQuotesHoldBoundedNotes) {
    NoteCollector collector;
    std::size_t passed = 0;
    QuotedSpanWatch spans(NoteFile::CuttingCondition,
                          [&](std::span<const ReadingNote> notes, std::size_t leftOut) {
                              passed += notes.size() + leftOut;
                              for (const ReadingNote& n : notes) collector.add(n);
                          });
    // One line with more notes than a collector keeps, in a cell that never closes.
    std::vector<ReadingNote> many(1000, {NoteFile::CuttingCondition, 1, K::CutNameDropped, 2, 0, 0, "\"x"});
    spans.takeLine(1, true, many);
    EXPECT_EQ(passed, 0u);
    // Line 22 is past the limit: line 1's quote was a stray one, and line 22 opens the next.
    const ReadingNote later{NoteFile::CuttingCondition, 22, K::CutNameDropped, 2, 0, 0, "\"y"};
    spans.takeLine(22, true, {&later, 1});
    EXPECT_EQ(passed, 1000u);
    EXPECT_EQ(collector.kept().size(), NoteCollector::kDefaultLimit);
    spans.finish();
    EXPECT_EQ(passed, 1001u);
}

}  // namespace
}  // namespace vorlix
