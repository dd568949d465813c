#pragma once

#include <cstdint>
#include <string>

#include "calc/calc_table.h"
#include "registration/cutting_condition.h"

namespace vorlix {

// Appends `value` as printf "%.3f" writes it in the "C" locale.
void appendFixed3(std::string& out, double value);

// N × R1 truncated toward zero; 1 when that is 0, INT32_MAX when it is larger.
std::int32_t spindleValue(std::int32_t spindleSpeed, double factor) noexcept;

// Appends the "[COND]" sections of one block to `out`: for each work material,
// each usable column in order, lines ended by CR LF.
void writeConditionBlock(const ConditionBlock& block, const CalcTable& table, std::string& out);

}  // namespace vorlix
