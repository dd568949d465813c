// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace vorlix {

// The folder the user most likely meant when `ntbl` holds no COND: its parent
// when `ntbl` is itself named COND (or lies inside a COND), else the one
// folder up to two levels below it that holds COND; empty when there is none
// or more than one. Looks only, and at a bounded number of entries.
std::string folderHoldingCond(const std::string& ntbl);

}  // namespace vorlix
