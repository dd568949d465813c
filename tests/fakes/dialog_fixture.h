// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "dialog/vorlix_dlg.h"
#include "fake_port.h"
#include "temp_dir.h"

namespace vorlix::testing {

// Twelve rows that make column 1 usable in both groups with the factors of
// the documented example; the other columns stay unusable.
inline const char* const kExampleCalc =
    "# factors\n"
    "spindl,0.8\n"
    "cutfeed,1.0\n"
    "aprfeed,0.5\n"
    "extfeed,2.0\n"
    "pfdfeed,0.3\n"
    "sldfeed,1.5\n"
    "slowdnhgt,0.25\n"
    "tukilen,3.0\n"
    "dpitch,0.1\n"
    "hpitch,0.05\n"
    "scltol,0.01\n"
    "thick,0.2\n";

inline const char* const kExampleCut =
    "#cutting data\r\n"
    "TOOL_TYPE,ball\r\n"
    "WORK_MAT,MAT-A,MAT-B\r\n"
    "1.0,800,300\r\n"
    "2.0,500,\"120\"\r\n"
    "WORK_MAT,MAT-C\r\n"
    "3.0,400,90\r\n";

// A dialog over a fake window, with a machining-technology folder holding
// COND and the two input files in a scratch folder.
class DialogFixture : public ::testing::Test {
protected:
    DialogFixture() : dlg(port, Language::Japanese, nullptr) {
        ntbl = dir.mkdir("ntbl");
        dir.mkdir("ntbl/COND");
        cutFile = dir.write("in/cond1.csv", kExampleCut);
        calFile = dir.write("in/calc.csv", kExampleCalc);
        port.setText(ControlId::CutFile, cutFile);
        port.setText(ControlId::CalFile, calFile);
        port.setText(ControlId::NtblPath, ntbl);
        dlg.onInitDialog();
    }

    std::string destination(const std::string& toolType = "ball",
                            const std::string& name = "cond1.csv") const {
        return ntbl + "/COND/STANDARD/" + toolType + "/" + name;
    }

    TempDir dir;
    FakePort port;
    CVorlixDlg dlg;
    std::string ntbl;
    std::string cutFile;
    std::string calFile;
};

}  // namespace vorlix::testing
