// SPDX-License-Identifier: MIT
#include "calc/calc_table.h"

namespace vorlix {

void resetCalcTable(CalcTable& table) noexcept { table = CalcTable{}; }

}  // namespace vorlix
