// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/cond_hint.h"
#include "dialog_fixture.h"

namespace vorlix::testing {
namespace {

using C = ControlId;
using CondHint = DialogFixture;

// A folder that is COND itself, or that holds COND only deeper, is refused
// as before (2011), with the folder that holds COND named beneath.
TEST_F(CondHint, AFolderWithoutCondNamesTheOneThatHoldsIt) {
    const std::string hint = "COND を含むフォルダを選んでください: ";
    const std::string elsewhere = dir.mkdir("elsewhere/a/b");
    // COND lies two levels below the chosen folder here, with a sibling folder beside the path
    // that leads nowhere.
    dir.mkdir("deep/site/ntbl/COND");
    const std::string deep = dir.str("deep");
    dir.mkdir("deep/other");
    dir.mkdir("two/a/COND");
    dir.mkdir("two/b/COND");
    const std::string two = dir.str("two");
    struct Case {
        const char* name;
        std::string field;
        std::string hinted;  // empty: no hint
    };
    // The scratch folder itself also has two/a/COND and deep/site/ntbl/COND below it, yet ntbl is
    // named, because its COND is the nearest. Under "two" both candidates are equally near, so no
    // hint is given.
    const Case cases[] = {
        {"COND itself", ntbl + "/COND", ntbl},
        {"COND itself, with a slash", ntbl + "/COND/", ntbl},
        {"a folder inside COND", dir.mkdir("ntbl/COND/STANDARD"), ntbl},
        {"COND one level deeper", dir.str(""), ntbl},
        {"COND two levels deeper", deep, deep + "/site/ntbl"},
        {"no COND anywhere near", elsewhere, ""},
        {"two folders that hold COND: neither is the one", two, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The port collects boxes over all cases; without this the check for exactly one box would
        // fail from the second case on.
        port.boxes.clear();
        port.setText(C::NtblPath, c.field);
        EXPECT_EQ(dlg.onRegCndFile().result, StageResult{Validation{PathCheck::NtblWithoutCond}});
        ASSERT_EQ(port.boxIds(), std::vector<MessageId>{msg::NtblNoCond});
        const std::string& told = port.boxes[0].informativeText;
        // The refusal is the first line and the hint, if there is one, the second. Without a line
        // break find gives npos, and substr(0, npos) is then the whole text.
        const std::size_t line = told.find('\n');
        EXPECT_TRUE(told.substr(0, line).ends_with("/COND: ファイルまたはフォルダがありません")) << told;
        EXPECT_EQ(line == std::string::npos ? "" : told.substr(line + 1),
                  c.hinted.empty() ? "" : hint + c.hinted);
    }
}

}  // namespace
}  // namespace vorlix::testing
