// SPDX-License-Identifier: MIT
#include "fields/file_text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vorlix
