// SPDX-License-Identifier: MIT
#include "fields/file_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "registration/cutting_condition.h"

namespace vorlix {
namespace {

// Blanks and tabs may stand between the opening quote and the #, but a pair closed before the #
// makes the line data.
TEST(FileText, QuotedCommentNeedsItsClosingQuote) {
    struct Case {
        const char* line;
        bool comment;
    };
    const Case cases[] = {
        {"# a", true},       {"\"# a, b\",,", true}, {"\" \t# a\"", true},
        {"\"#\"", true},     {"\"# a", false},       {"\"a # b\",,", false},
        {"\"\"#a,1", false}, {"a,\"# b\"", false},   {"TOOL_TYPE,#", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(isCommentLine(c.line), c.comment);
        // Skip must cover comments and the empty line, and nothing else in the table.
        EXPECT_EQ(classifyLine(c.line) == LineKind::Skip, c.comment || std::string_view(c.line).empty());
    }
}

// The mark is three bytes: two of them alone stay in the text, and of two marks in a row just the
// first goes.
TEST(FileText, MarkIsSkippedOnlyWhole) {
    EXPECT_EQ(skipByteOrderMark("\xEF\xBB\xBFTOOL_TYPE,ball"), "TOOL_TYPE,ball");
    EXPECT_EQ(skipByteOrderMark("\xEF\xBBTOOL_TYPE"), "\xEF\xBBTOOL_TYPE");
    EXPECT_EQ(skipByteOrderMark("\xEF\xBB\xBF\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
    EXPECT_EQ(skipByteOrderMark(""), "");
}

// A file is tab-separated only when a line without a comma holds a tab: one
// such line is enough, and lines with neither, or comments alone, are not.
TEST(FileText, TabsNameTheFileOnlyWhenALineHoldsOne) {
    struct Case {
        const char* text;
        std::optional<NoteKind> cause;
    };
    const Case cases[] = {
        {"1.0\t800\t300\n", NoteKind::FileTabSeparated},
        {"# cutting data\n\nTOOL_TYPE\tball\n", NoteKind::FileTabSeparated},
        {"TOOL_TYPE ball\nWORK_MAT S50C\n1.0 800 300\n", std::nullopt},
        {"# only a comment\n\n", std::nullopt},
        {"", std::nullopt},
        {"1.0\t800\t300\n1.0,800,300\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wholeFileCause(c.text), c.cause);
    }
}

}  // namespace
}  // namespace vorlix

namespace vorlix {
namespace {

// As many tab lines as semicolon lines: the tabs name the file; one more
// semicolon line names the semicolons.
TEST(FileText, ATieBetweenTabsAndSemicolonsNamesTheTabs) {
    struct Case {
        const char* text;
        std::optional<NoteKind> cause;
    };
    const Case cases[] = {
        {"1.0\t800\t300\n1,5;800;300\n", NoteKind::FileTabSeparated},
        {"1,5\t800;300\n", NoteKind::FileTabSeparated},
        {"1.0\t800\t300\n1,5;800;300\n2,5;900;300\n", NoteKind::FileSemicolonSeparated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wholeFileCause(c.text), c.cause);
    }
}

}  // namespace
}  // namespace vorlix
