// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shell_quote.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

using cli::shellQuoted;

// One table of names drives two tests: the first compares shellQuoted's result with the expected
// text, the second lets a real bash read it back and compares the bytes.
struct Case {
    const char* name;
    std::string raw;
    std::string quoted;
};

// Escapes are octal per byte: 0x1b becomes \033, 0xff \377. The C1 literal is split because
// "\x9b31" would be read as one longer hex escape.
const Case kCases[] = {
    {"plain", "/tmp/ntbl/COND/a.csv", "/tmp/ntbl/COND/a.csv"},
    {"blanks, quotes and backslashes stay", "my cut's \"file\" \\ 1.csv", "my cut's \"file\" \\ 1.csv"},
    {"Japanese stays", "/作業/切削条件.csv", "/作業/切削条件.csv"},
    {"line feed", "a\nb.csv", "$'a\\nb.csv'"},
    {"escape sequence", "x\x1b[31m.csv", "$'x\\033[31m.csv'"},
    {"tab and carriage return", "a\tb\r", "$'a\\tb\\r'"},
    {"delete", "a\x7f", "$'a\\177'"},
    {"C1 control",
     "a\xc2\x9b"
     "31m",
     "$'a\\302\\23331m'"},
    {"a byte that is not UTF-8", "a\xff", "$'a\\377'"},
    {"a cut-off character", "a\xe5\x88", "$'a\\345\\210'"},
    {"apostrophe and backslash escaped once quoting", "it's\\\n", "$'it\\'s\\\\\\n'"},
    {"Japanese kept inside quotes", "切削\n", "$'切削\\n'"},
};

TEST(ShellQuoted, QuotesOnlyNamesThatNeedIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shellQuoted(c.raw), c.quoted);
    }
}

// What a user pastes back into bash is the name itself.
TEST(ShellQuoted, BashReadsTheQuotedNameBackAsTheSameBytes) {
    TempDir dir;
    for (const Case& c : kCases) {
        if (shellQuoted(c.raw) == c.raw) continue;  // plain names are not meant for pasting unquoted
        SCOPED_TRACE(c.name);
        // printf '%s' adds no line feed, so the output is exactly the name.
        const std::string script = dir.write("s.sh", "printf '%s' " + shellQuoted(c.raw) + "\n");
        const std::string out = dir.str("out");
        // The shell that system() starts may not know $'...', so bash is called by name.
        ASSERT_EQ(std::system(("bash '" + script + "' >'" + out + "'").c_str()), 0);
        EXPECT_EQ(readFile(out), c.raw);
    }
}

}  // namespace
}  // namespace vorlix::testing
