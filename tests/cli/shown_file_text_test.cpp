// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "example_inputs.h"
#include "register_command.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(std::vector<std::string> args) {
    std::vector<std::string_view> views(args.begin(), args.end());
    std::istringstream in;
    std::ostringstream out, err;
    const int status = cli::runRegisterCommand(views, cli::Environment{}, in, out, err);
    return {status, out.str(), err.str()};
}

// Text from the files reaches the terminal as text only: a C1 control in
// UTF-8 (a CSI to some terminals), a right-to-left override and a zero-width
// space come out as \u{XXXX}, in the notes and in the table alike.
TEST(ShownFileText, TextFromFilesIsNeverATerminalCommand) {
    TempDir dir;
    dir.mkdir("ntbl/COND");
    const std::string ntbl = dir.str("ntbl");
    std::string calc = kExampleCalc;
    calc.replace(calc.find("spindl"), 6, "\xE2\x80\xAEspindl");
    const std::string hidden = dir.write("in/hidden.csv", calc);
    const std::string cut = dir.write("in/c1.csv", std::string(kExampleCut) +
                                                       "4.0,10\xC2\x9B"
                                                       "2J,1200\n4.0,\xE2\x80\x8B"
                                                       "1,1200\n");
    const Outcome r = run({"--check", "--verbose", cut, hidden, ntbl});
    EXPECT_NE(r.out.find("\\u{202E}spindl"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("«10\\u{009B}2J» holds a control character"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("«\\u{200B}1» holds a control character"), std::string::npos) << r.err;
    for (const std::string& text : {r.out, r.err}) {
        EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos);
        EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos);
        EXPECT_EQ(text.find("\xE2\x80\x8B"), std::string::npos);
    }
}

}  // namespace
}  // namespace vorlix::testing
