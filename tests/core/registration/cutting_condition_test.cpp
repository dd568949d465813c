// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "registration/cutting_condition.h"

namespace vorlix {
namespace {

// The rows fix the precedence: a leading # beats a key, TOOL_TYPE beats WORK_MAT even when it
// comes later in the line, and a non-empty line with neither key counts as cutting data. Keys are
// case-sensitive, so tool_type,ball falls through to that last kind.
TEST(CuttingCondition, ClassifiesByKeyAnywhereInTheLine) {
    struct Case {
        const char* line;
        LineKind kind;
    };
    const Case cases[] = {
        {"", LineKind::Skip},
        {"#TOOL_TYPE,ball", LineKind::Skip},
        {"TOOL_TYPE,ball", LineKind::ToolType},
        {"x,\"TOOL_TYPE\",y", LineKind::ToolType},
        {"WORK_MAT,TOOL_TYPE", LineKind::ToolType},
        {"WORK_MAT,A", LineKind::WorkMaterial},
        {"a,WORK_MATERIAL", LineKind::WorkMaterial},
        {"tool_type,ball", LineKind::CuttingData},
        {"D,S,F", LineKind::CuttingData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(classifyLine(c.line), c.kind);
    }
}

TEST(CuttingCondition, ToolTypeValueDropsExactlyNineBytes) {
    struct Case {
        const char* line;
        const char* value;
    };
    // The cut is by byte count, not by where the key stands. With a three-byte UTF-8 mark in
    // front, the nine bytes are the mark plus TOOL_T, which leaves YPE,ball and so the value YPE.
    // After the cut the first non-empty field wins, trimmed of spaces but with its quotes kept.
    const Case cases[] = {
        {"TOOL_TYPE,ball", "ball"},
        {"TOOL_TYPE,,Ball,x", "Ball"},
        {"TOOL_TYPE ball", "ball"},
        {"TOOL_TYPE,", ""},
        {"TOOL_TYPE", ""},
        {"TOOL_TYPE=ball", "=ball"},
        {"\xEF\xBB\xBFTOOL_TYPE,ball", "YPE"},
        {"TOOL_TYPE,\"ball\"", "\"ball\""},
        {"TOOL_TYPE, flat ,x", "flat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(toolTypeValue(c.line), c.value);
    }
}

TEST(CuttingCondition, WorkMaterialNamesAreFilteredAndCut) {
    struct Case {
        const char* line;
        std::vector<std::string> names;
    };
    // Eight bytes are dropped here, so WORK_MATERIAL leaves ERIAL as a name of its own. Names of
    // 20 letters are cut to 15, while a name holding a quote, a tab or non-ASCII text is dropped
    // whole. Repeated names both stay.
    const Case cases[] = {
        {"WORK_MAT,MAT-A,,MAT-B , ", {"MAT-A", "MAT-B"}},
        {"WORK_MATERIAL,A", {"ERIAL", "A"}},
        {"WORK_MAT,ABCDEFGHIJKLMNOPQRST", {"ABCDEFGHIJKLMNO"}},
        {"WORK_MAT,S50C 焼入,\"A\",B", {"B"}},
        {"WORK_MAT,with space,tab\there", {"with space"}},
        {"WORK_MAT,,,", {}},
        {"WORK_MAT,A,A", {"A", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The entry already present shows that names are appended and earlier ones survive, even
        // when the line yields none.
        std::vector<std::string> names{"before"};
        appendWorkMaterialNames(c.line, names);
        std::vector<std::string> expected{"before"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(names, expected);
    }
}

TEST(CuttingCondition, RowsNeedThreeNumericFields) {
    struct Case {
        const char* line;
        RowParse parse;
        CuttingRow row;
    };
    // 1e309 lies beyond the largest double, about 1.8e308, and 1e308 just below it, so the pair
    // brackets the overflow check.
    const std::string huge = "1" + std::string(309, '0');  // reads as infinity
    const std::string large = "1" + std::string(308, '0');
    // These strings need names because the cases keep only their c_str() pointers, which must stay
    // valid through the loop.
    const std::string hugeDiameter = huge + ",800,200";
    const std::string hugeFeed = "10,800," + huge;
    const std::string hugeQuotedFeed = "10,800,\"" + huge + "\"";
    const std::string largeFeed = "10,800," + large;
    // A comma inside quotes groups digits, so "1,200" is 1200, while the unquoted 10,1,200,200
    // gives speed 1 and feed 200 with the fourth field ignored. Speed 150.7 is truncated to 150,
    // and feed 1.2.3 is read up to its second point.
    const Case cases[] = {
        {hugeDiameter.c_str(), RowParse::NoRow, {}},
        {hugeFeed.c_str(), RowParse::NoRow, {}},
        {hugeQuotedFeed.c_str(), RowParse::NoRow, {}},
        {largeFeed.c_str(), RowParse::Row, {10.0, 800, 1e308}},
        {"10,800,200", RowParse::Row, {10.0, 800, 200.0}},
        {"10, 800, 200", RowParse::NoRow, {}},
        {"\"10\",\"1,200\",\"200\"", RowParse::Row, {10.0, 1200, 200.0}},
        {"10,1,200,200", RowParse::Row, {10.0, 1, 200.0}},
        {"-10,800,200", RowParse::NoRow, {}},
        {"1e1,800,200", RowParse::NoRow, {}},
        {"D,S,F", RowParse::NoRow, {}},
        {"10,800,200,\"x", RowParse::UnbalancedQuote, {}},
        {"\"", RowParse::NoRow, {}},
        {"10", RowParse::NoRow, {}},
        {"10,800", RowParse::NoRow, {}},
        {"12.3456,150.7,1.2.3,ignored,\"q\"", RowParse::Row, {12.3456, 150, 1.2}},
        {"10,2147483648,200", RowParse::NoRow, {}},  // speed beyond 32 bits
        {"10,2147483647,200", RowParse::Row, {10.0, 2147483647, 200.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // No accepted row here holds -1, so any write to the row by a rejected line would show.
        CuttingRow row{-1, -1, -1};
        EXPECT_EQ(parseCuttingRow(c.line, row), c.parse);
        if (c.parse == RowParse::Row) {
            EXPECT_EQ(row, c.row);
        } else {
            EXPECT_EQ(row, (CuttingRow{-1, -1, -1}));
        }
    }
}

// Names of a large block, over several lines and past the watch's growth:
// a cut name equal to one read thousands of names before is noted once on
// its line, the same name typed twice is not, and after clear() nothing of
// the last block is remembered.
TEST(BlockNameWatch, FindsTheMergedNameAmongManyAndForgetsTheBlock) {
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) names.push_back("NAME-" + std::to_string(i));
    const std::string longName = names[3999] + std::string(20, 'X');
    const std::string kept = longName.substr(0, kMaxWorkMaterialLength);
    ASSERT_EQ(kept.size(), kMaxWorkMaterialLength);
    names[3999] = kept;  // the first of that text, not cut
    // Looks names up by index through the reference, so it stays right when push_back reallocates
    // the vector or the list is replaced.
    const BlockNameWatch::NameAt nameAt = [&names](std::size_t i) -> std::string_view { return names[i]; };
    BlockNameWatch watch;
    std::vector<ReadingNote> notes;
    // Index ranges are half-open and continue from line to line: 0 to 3000, then 3000 to 5000.
    watch.addLine(1, 0, 3000, nameAt, {}, notes);
    watch.addLine(2, 3000, 5000, nameAt, {}, notes);
    names.push_back("NAME-17");  // typed twice: allowed
    watch.addLine(3, 5000, 5001, nameAt, {}, notes);
    EXPECT_TRUE(notes.empty());
    // Repetition alone raises no note, as NAME-17 showed; this cut note, passed with the line, is
    // what makes the match with index 3999 count as a merge.
    const ReadingNote cutNote{NoteFile::CuttingCondition, 4, NoteKind::CutNameCut, 2, 0, 0, longName};
    names.push_back(kept);
    names.push_back(kept);  // twice on the line: one note
    watch.addLine(4, 5001, 5003, nameAt, std::span(&cutNote, 1), notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].line, 4u);
    EXPECT_EQ(notes[0].kind, NoteKind::CutNamesMerged);
    EXPECT_EQ(notes[0].text, kept);
    watch.clear();
    notes.clear();
    // Indices restart at 0 for the new block. The same cut note is passed again, so only a name
    // remembered from before clear() could raise a merge.
    names = {kept};
    watch.addLine(5, 0, 1, nameAt, std::span(&cutNote, 1), notes);
    EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace vorlix
