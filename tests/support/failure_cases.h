// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "catalogue/catalogue.h"
#include "dialog/control_id.h"
#include "command/results.h"
#include "example_inputs.h"
#include "platform/file_system.h"
#include "temp_dir.h"

namespace vorlix::testing {

// The three paths as a user gives them.
struct GivenPaths {
    std::string cutFile;
    std::string calFile;
    std::string ntblPath;
};

// The example inputs and a machining-technology folder with COND in `dir`.
inline GivenPaths exampleInputs(const TempDir& dir) {
    // With COND in place these paths pass validation, so a case fails only through what it changes
    // afterwards.
    dir.mkdir("ntbl/COND");
    return {dir.write("in/cond1.csv", kExampleCut), dir.write("in/calc.csv", kExampleCalc), dir.str("ntbl")};
}

// A named pipe exists and is no folder, so it passes the path checks and is turned down only when
// the file is to be opened. No system call fails in that, which is why the rows using it expect
// errno 0.
inline std::string fifoIn(const TempDir& dir, const std::string& name) {
    const std::string path = dir.str(name);
    ::mkfifo(path.c_str(), 0600);
    return path;
}

// What a failure's report is about.
enum class Subject { None, CutFile, CalFile, Ntbl, NtblCond, Target };

// One way a press of the register button fails, with everything the user is
// shown: the same rows drive the command's, the dialog's and the command
// line's tests. The expected values are written out, not taken from the code.
struct FailureCase {
    const char* name;
    // Run by the test in its own scratch folder, so the rows can be built before any folder
    // exists.
    std::function<GivenPaths(const TempDir&)> setup;
    Stage stage;
    StageResult result;
    MessageId message;
    ControlId focus;   // in the dialog, before the box
    std::size_t line;  // line of the input at fault; 0 when none
    int exitStatus;    // of vorlix-register
    Subject subject;   // the path the report is about: the file at fault when `line` is set
    int systemError;   // the errno behind it; 0 when the system gave none

    // Lets GoogleTest name the row in a failure instead of dumping its bytes.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// The path `subject` stands for among `p`, as the command builds it from the paths given.
inline std::string subjectPath(Subject subject, const GivenPaths& p) {
    // Without a default label, a compiler that warns about unhandled enumerators can point here
    // when a subject is added.
    switch (subject) {
    case Subject::None: return {};
    case Subject::CutFile: return p.cutFile;
    case Subject::CalFile: return p.calFile;
    case Subject::Ntbl: return p.ntblPath;
    case Subject::NtblCond: return p.ntblPath + "/COND";
    // The tool type is fixed to ball, as in kExampleCut, so a row with this subject needs an input
    // of that type. For in/cond1.csv the path ends in COND/STANDARD/ball/cond1.csv.
    case Subject::Target: return p.ntblPath + "/COND/STANDARD/ball/" + fileNameOf(p.cutFile);
    }
    return {};
}

// The factors and the folder stay valid, so the run gets as far as reading this cutting file and
// fails through its content.
inline GivenPaths withCut(const TempDir& dir, const std::string& content) {
    GivenPaths p = exampleInputs(dir);
    p.cutFile = dir.write("in/c.csv", content);
    return p;
}

// The counterpart for the factor file; the example cutting file stays valid beside it.
inline GivenPaths withCal(const TempDir& dir, const std::string& content) {
    GivenPaths p = exampleInputs(dir);
    p.calFile = dir.write("in/cal2.csv", content);
    return p;
}

// The rows follow the order of the stages, and the exit status goes with the stage: 3 for
// validation, 4 for calculation, 5 for registration. Focus goes to a Ref control when a path
// cannot be used and to an Open control when the content of a file is wrong. A line is given when
// one can be blamed: the open quote in the second line of the factor file gives 2, while a file
// with no TOOL_TYPE at all gives 0.
inline std::vector<FailureCase> failureCases() {
    using C = ControlId;
    const auto v = Stage::Validation;
    const auto k = Stage::Calculation;
    const auto r = Stage::Registration;
    using R = RegistrationResult;
    // Validation results carry the failed check inside a Validation, unlike the plain enumerators
    // of the other two stages.
    const auto rejected = [](PathCheck check) { return Validation{check}; };
    return {
        {"CutFileEmpty",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             // An empty field leaves no path to report, hence Subject::None and errno 0.
             p.cutFile = "";
             return p;
         },
         v, rejected(PathCheck::CutFileNotSet), 2002, C::RefCutFile, 0, 3, Subject::None, 0},
        {"CutFileMissing",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             p.cutFile = d.str("none.csv");
             return p;
         },
         v, rejected(PathCheck::CutFileMissing), 2004, C::RefCutFile, 0, 3, Subject::CutFile, ENOENT},
        {"CutFileBelowAFile",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             // A path that runs through a regular file gives ENOTDIR instead of ENOENT, yet the
             // user gets the same message as for a missing file.
             p.cutFile = p.calFile + "/c.csv";
             return p;
         },
         v, rejected(PathCheck::CutFileMissing), 2004, C::RefCutFile, 0, 3, Subject::CutFile, ENOTDIR},
        {"CutFileIsAFolder",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             // This folder exists because exampleInputs wrote both input files into it.
             p.cutFile = d.str("in");
             return p;
         },
         v, rejected(PathCheck::CutFileIsFolder), 2003, C::RefCutFile, 0, 3, Subject::CutFile, EISDIR},
        {"CalFileEmpty",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             p.calFile = "";
             return p;
         },
         v, rejected(PathCheck::CalFileNotSet), 2005, C::RefCalFile, 0, 3, Subject::None, 0},
        {"CalFileMissing",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             p.calFile = d.str("none.csv");
             return p;
         },
         v, rejected(PathCheck::CalFileMissing), 2007, C::RefCalFile, 0, 3, Subject::CalFile, ENOENT},
        {"CalFileIsAFolder",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             p.calFile = d.str("in");
             return p;
         },
         v, rejected(PathCheck::CalFileIsFolder), 2006, C::RefCalFile, 0, 3, Subject::CalFile, EISDIR},
        {"NtblEmpty",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             p.ntblPath = "";
             return p;
         },
         v, rejected(PathCheck::NtblNotSet), 2008, C::RefNTBL, 0, 3, Subject::None, 0},
        {"NtblMissing",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             p.ntblPath = d.str("nowhere");
             return p;
         },
         v, rejected(PathCheck::NtblMissing), 2009, C::RefNTBL, 0, 3, Subject::Ntbl, ENOENT},
        {"NtblBelowAFile",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             // As with the cutting file, a path through a regular file counts as missing; only the
             // errno differs from the row before.
             p.ntblPath = p.calFile + "/ntbl";
             return p;
         },
         v, rejected(PathCheck::NtblMissing), 2009, C::RefNTBL, 0, 3, Subject::Ntbl, ENOTDIR},
        {"NtblIsAFile",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             // Here the path itself exists but is a regular file, which has a check and a message
             // of its own.
             p.ntblPath = p.calFile;
             return p;
         },
         v, rejected(PathCheck::NtblNotFolder), 2010, C::RefNTBL, 0, 3, Subject::Ntbl, ENOTDIR},
        {"NtblWithoutCond",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             // An existing folder that holds just the inputs; the report names the COND folder
             // looked for inside it, not the folder given.
             p.ntblPath = d.str("in");
             return p;
         },
         v, rejected(PathCheck::NtblWithoutCond), 2011, C::RefNTBL, 0, 3, Subject::NtblCond, ENOENT},
        {"CalFileCannotBeOpened",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             // Passes validation and fails in the calculation, so the status is 4 although the
             // fault lies with a path.
             p.calFile = fifoIn(d, "in/pipe");
             return p;
         },
         k, CalcResult::CannotOpen, 2013, C::RefCalFile, 0, 4, Subject::CalFile, 0},
        {"CalFileWithoutCompleteColumn", [](const TempDir& d) { return withCal(d, "# only comments\n"); }, k,
         CalcResult::Invalid, 2019, C::OpenCalFile, 0, 4, Subject::CalFile, 0},
        {"CalFileWithUnbalancedQuote", [](const TempDir& d) { return withCal(d, "a,1\nb,\"2\n"); }, k,
         CalcResult::Invalid, 2019, C::OpenCalFile, 2, 4, Subject::CalFile, 0},
        {"CutFileCannotBeOpened",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             // The factor file is still good, so the calculation succeeds and the failure comes in
             // the registration.
             p.cutFile = fifoIn(d, "in/pipe");
             return p;
         },
         r, R::CutFileCannotOpen, 2014, C::RefCutFile, 0, 5, Subject::CutFile, 0},
        {"UnknownToolType",
         [](const TempDir& d) { return withCut(d, "TOOL_TYPE,endmill\nWORK_MAT,A\n1,2,3\n"); }, r,
         R::ToolTypeInvalid, 2015, C::OpenCutFile, 1, 5, Subject::CutFile, 0},
        {"NoToolTypeLine", [](const TempDir& d) { return withCut(d, "WORK_MAT,A\n1,2,3\n"); }, r,
         R::ToolTypeInvalid, 2015, C::OpenCutFile, 0, 5, Subject::CutFile, 0},
        {"FileWhereTheToolFolderGoes",
         [](const TempDir& d) {
             auto p = exampleInputs(d);
             // Puts a regular file where the folder for the tool type belongs, so the target path
             // runs through a file and gives ENOTDIR. The inputs are fine, so focus goes to the
             // control for the destination folder.
             d.write("ntbl/COND/STANDARD/ball", "x");
             return p;
         },
         r, R::CondFileCannotOpen, 2016, C::RefNTBL, 0, 5, Subject::Target, ENOTDIR},
        {"NoAcceptedWorkMaterial",
         [](const TempDir& d) { return withCut(d, "TOOL_TYPE,ball\nWORK_MAT,\"A\"\n1,2,3\n"); }, r,
         R::WorkMaterialInvalid, 2017, C::OpenCutFile, 0, 5, Subject::CutFile, 0},
        {"NoAcceptedCuttingRow",
         [](const TempDir& d) { return withCut(d, "TOOL_TYPE,ball\nWORK_MAT,A\nD,S,F\n"); }, r,
         R::CuttingRowsInvalid, 2018, C::OpenCutFile, 0, 5, Subject::CutFile, 0},
        {"UnbalancedQuoteInARow",
         [](const TempDir& d) { return withCut(d, "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,\"3\n"); }, r,
         R::CuttingRowsInvalid, 2018, C::OpenCutFile, 3, 5, Subject::CutFile, 0},
    };
}

}  // namespace vorlix::testing
