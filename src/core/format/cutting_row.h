// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace vorlix {

// One accepted cutting-data line: what the records of a section are made from.
struct CuttingRow {
    double diameter = 0.0;
    std::int32_t spindleSpeed = 0;
    double feedRate = 0.0;
    bool operator==(const CuttingRow&) const = default;
};

}  // namespace vorlix
