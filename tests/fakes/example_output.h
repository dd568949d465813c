// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace vorlix::testing {

// One section of the documented example: rows (1.0, 800, 300) and (2.0, 500,
// 120) under a column of process class 4 with factors 0.8, 1.0, 0.5, 2.0,
// 0.3, 1.5, 0.25, 3.0, 0.1, 0.05, 0.01, 0.2.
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

}  // namespace vorlix::testing
