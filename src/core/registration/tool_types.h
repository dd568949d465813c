// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vorlix {

// The tool types a condition file can be registered under, in the order they are tried.
inline constexpr std::array<std::string_view, 17> kToolTypes{
    "ball",  "radius",  "flat",  "cdrl",   "drill", "tap",   "ream",     "boring",  "chamfer",
    "tball", "tradius", "tflat", "tdrill", "ttap",  "tream", "undercut", "plunging"};

// 0 and `canonical` set to the lower-case name when `value` equals a tool type
// with A-Z compared case-insensitively; -1 and `canonical` untouched otherwise.
int canonicalizeToolType(std::string value, std::string& canonical);

}  // namespace vorlix
