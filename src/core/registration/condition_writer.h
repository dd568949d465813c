// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "calc/calc_table.h"
#include "registration/cutting_condition.h"

namespace vorlix {

// N × R1 truncated toward zero; 1 when that is 0, clamped to the 32-bit range.
std::int32_t spindleValue(std::int32_t spindleSpeed, double factor) noexcept;

// Takes what the writer has put in its buffer; the buffer is then empty.
using OutputDrain = std::function<void(std::string& buffer)>;

// Appends the "[COND]" sections of one block to `out`: for each work material,
// each usable column in order, lines ended by CR LF. A record one of whose
// values is not a finite number is left out; the spindle speed saturates
// instead and never leaves one out. With a drain, `out` is
// handed over whenever it has grown past `drainAt`, so a block of any size is
// written in bounded memory.
void writeConditionBlock(const ConditionBlock& block, const CalcTable& table, std::string& out,
                         const OutputDrain& drain = {}, std::size_t drainAt = 1 << 16);

}  // namespace vorlix
