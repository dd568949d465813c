// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registration/tool_types.h"

namespace vorlix {
namespace {

// A refused value must return -1 and leave the output argument alone. An accepted one returns 0
// and yields the lower-case name, so "TTap" gives "ttap".
TEST(ToolTypes, MatchWholeNamesIgnoringAsciiCaseOnly) {
    struct Case {
        const char* value;
        const char* canonical;  // nullptr: not a tool type
    };
    // The refused rows are near misses: a plural, a prefix, a second word, a leading space that is
    // not trimmed, and full-width letters, which are multi-byte in UTF-8 and must not fold to
    // "ball".
    const Case cases[] = {
        {"BALL", "ball"},      {"Ball", "ball"},         {"ball", "ball"},      {"TTap", "ttap"},
        {"tap", "tap"},        {"PLUNGING", "plunging"}, {"balls", nullptr},    {"t-ball", nullptr},
        {"ball end", nullptr}, {"cdrill", nullptr},      {"ｂａｌｌ", nullptr}, {" ball", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Starts as a marker so that a refusal which clears or overwrites the output is caught.
        std::string canonical = "unchanged";
        const int r = canonicalizeToolType(c.value, canonical);
        EXPECT_EQ(r, c.canonical ? 0 : -1);
        EXPECT_EQ(canonical, c.canonical ? c.canonical : "unchanged");
    }
    // The whole vocabulary, in the order it is tried.
    const std::vector<std::string> names{"ball",   "radius", "flat",    "cdrl",     "drill",   "tap",
                                         "ream",   "boring", "chamfer", "tball",    "tradius", "tflat",
                                         "tdrill", "ttap",   "tream",   "undercut", "plunging"};
    EXPECT_EQ(std::vector<std::string>(kToolTypes.begin(), kToolTypes.end()), names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string upper = name;
        // Works because the names hold only the letters a to z: 'b' - 'a' + 'A' is 'B'. A digit or
        // hyphen in a new name would turn into some other character here.
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        std::string canonical;
        EXPECT_EQ(canonicalizeToolType(upper, canonical), 0);
        EXPECT_EQ(canonical, name);
    }
}

}  // namespace
}  // namespace vorlix
