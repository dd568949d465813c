// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "calc/calc_table.h"

namespace vorlix {

namespace registration {
inline constexpr int Registered = 0;
inline constexpr int Declined = 1;
inline constexpr int CutFileUnreadable = -1;
inline constexpr int ToolTypeInvalid = -2;
inline constexpr int CondFileUnwritable = -3;
inline constexpr int NoWorkMaterial = -4;
inline constexpr int NoCuttingRow = -5;
}  // namespace registration

struct RegistrationOutcome {
    int result = registration::Registered;
    std::size_t line = 0;           // line of the cutting-condition file at fault, 0 if none
    std::string conditionFilePath;  // the file written, on Registered
};

// Asked with the condition file's name when the destination exists; true replaces it.
using ConfirmOverwrite = std::function<bool(const std::string& fileName)>;

// Reads the cutting-condition file `cutFilePath` and registers its blocks,
// scaled by `table`, as NTBL/COND/STANDARD/<tool type>/<its file name>.
// Both paths arrive trimmed. The destination is replaced only when every block
// was written: on any result but Registered it keeps its previous content.
RegistrationOutcome registerConditions(const std::string& ntblPath, const std::string& cutFilePath,
                                       const CalcTable& table, const ConfirmOverwrite& confirm);

}  // namespace vorlix
