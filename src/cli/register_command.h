// SPDX-License-Identifier: MIT
#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string_view>

#include "arguments.h"
#include "session.h"

namespace vorlix::cli {

// Runs `vorlix-register` with `args` (without the program name): the register
// button's chain on each cutting-condition file given, the calculation file
// and the folder checked and read once. Every line of `out` is flushed as it
// is written; a failed write is reported on `err`. Returns the exit status.
int runRegisterCommand(std::span<const std::string_view> args, const Environment& env, std::istream& in,
                       std::ostream& out, std::ostream& err);

}  // namespace vorlix::cli
