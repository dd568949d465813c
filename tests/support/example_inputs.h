// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace vorlix::testing {

// The cutting-condition file of the README ("Input files in short"): two
// blocks, MAT-A and MAT-B with two rows, then MAT-C with one.
inline const char* const kExampleCut =
    "#cutting data\r\n"
    "TOOL_TYPE,ball\r\n"
    "WORK_MAT,MAT-A,MAT-B\r\n"
    "1.0,800,300\r\n"
    "2.0,500,\"120\"\r\n"
    "WORK_MAT,MAT-C\r\n"
    "3.0,400,90\r\n";

// Twelve rows that make column 1 usable in both groups, with the factors
// 0.8, 1.0, 0.5, 2.0, 0.3, 1.5, 0.25, 3.0, 0.1, 0.05, 0.01, 0.2; the other
// columns stay unusable.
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

// One section of the first block of kExampleCut under kExampleCalc's column
// (process class 4), for the work material `material`.
inline std::string exampleSection(const std::string& material) {
    return "[COND]\r\n"
           "work-mat=" +
           material +
           "\r\n"
           "prcscls=4\r\n"
           "down-flag=0\r\n"
           "pitch-flag=0\r\n"
           "#cut-cond,cut-dia,tls-tukilen,spindl,cutfeed,aprfeed,extfeed,pfdfeed,sldfeed,slowdnhgt\r\n"
           "nc-cond,1.000,3.000,640,300.000,150.000,600.000,90.000,450.000,0.250\r\n"
           "nc-cond,2.000,6.000,400,120.000,60.000,240.000,36.000,180.000,0.500\r\n"
           "#cal-cond,cut-dia,tls-tukilen,d-pitch,h-pitch,scltol,thick\r\n"
           "cal-cond,1.000,3.000,0.100,0.050,0.010,0.200\r\n"
           "cal-cond,2.000,6.000,0.200,0.100,0.010,0.200\r\n";
}

// The whole condition file kExampleCut registers under kExampleCalc.
inline std::string exampleOutput() {
    return exampleSection("MAT-A") + exampleSection("MAT-B") +
           "[COND]\r\nwork-mat=MAT-C\r\nprcscls=4\r\ndown-flag=0\r\npitch-flag=0\r\n"
           "#cut-cond,cut-dia,tls-tukilen,spindl,cutfeed,aprfeed,extfeed,pfdfeed,sldfeed,slowdnhgt\r\n"
           "nc-cond,3.000,9.000,320,90.000,45.000,180.000,27.000,135.000,0.750\r\n"
           "#cal-cond,cut-dia,tls-tukilen,d-pitch,h-pitch,scltol,thick\r\n"
           "cal-cond,3.000,9.000,0.300,0.150,0.010,0.200\r\n";
}

}  // namespace vorlix::testing
