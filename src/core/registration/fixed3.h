// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace vorlix {

// Appends `value` as printf "%.3f" writes it in the "C" locale, whatever the
// process locale is.
void appendFixed3(std::string& out, double value);

}  // namespace vorlix
