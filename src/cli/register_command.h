// SPDX-License-Identifier: MIT
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "command/results.h"

namespace vorlix::cli {

namespace exit_code = vorlix::exit_status;

// An exit status and what it means, as --help, the manual page and the README
// say it.
struct ExitStatusMeaning {
    int status;
    std::string_view meaning;
};

// Every exit status, in rising order: a batch ends with the highest status of
// its files, so a failed file outranks one that was not replaced.
std::span<const ExitStatusMeaning> exitStatuses() noexcept;

struct Environment {
    std::optional<std::string_view> tarnexLang;
    bool stdinIsTerminal = false;
};

// Runs `vorlix-register` with `args` (without the program name): the register
// button's chain on each cutting-condition file given, the calculation file
// and the folder checked and read once. Every line of `out` is flushed as it
// is written; a failed write is reported on `err`. Returns the exit status.
int runRegisterCommand(std::span<const std::string_view> args, const Environment& env, std::istream& in,
                       std::ostream& out, std::ostream& err);

}  // namespace vorlix::cli
