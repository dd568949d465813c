// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "dialog/vorlix_dlg.h"
#include "example_inputs.h"
#include "fake_port.h"
#include "platform/posix_file_system.h"
#include "temp_dir.h"

namespace vorlix::testing {

// A dialog over a fake window on the real file system, with a
// machining-technology folder holding COND and the two example inputs in a
// scratch folder, typed into the three fields.
class DialogFixture : public ::testing::Test {
protected:
    DialogFixture() : dlg(port, Language::Japanese, files, nullptr) {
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
    PosixFileSystem files;
    FakePort port;
    CVorlixDlg dlg;
    std::string ntbl;
    std::string cutFile;
    std::string calFile;
};

}  // namespace vorlix::testing
