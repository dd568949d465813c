// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "command/results.h"

namespace vorlix::cli {

namespace exit_code = vorlix::exit_status;

// An exit status and what it means, as --help, the manual page and the README
// say it.
struct ExitStatusMeaning {
    int status;
    std::string_view meaning;
    std::string_view japanese;  // the same in Japanese, for --help under -L:JPN
};

// Every exit status, in rising order: a batch ends with the highest status of
// its files, so a failed file outranks one that was not replaced.
std::span<const ExitStatusMeaning> exitStatuses() noexcept;

enum class OverwriteAnswer { Yes, No, Ask };

enum class Mode { Register, History, Restore };

// What the command line asked for.
struct Options {
    std::optional<OverwriteAnswer> answer;
    Mode mode = Mode::Register;
    int version = 1;  // of --restore
    bool versionGiven = false;
    bool check = false;
    bool quiet = false;
    bool strict = false;
    bool verbose = false;
    bool json = false;
    std::vector<std::string> paths;
    std::vector<std::string_view> languageArgs;
};

// The options of `args`, or the status to end with: a usage error (said on
// `err`), or 0 after --help or --version, whose text `printed` then holds
// (--help in `helpLanguage`, unless a -L: option chose another).
std::optional<int> parseArguments(std::span<const std::string_view> args, Options& options,
                                  std::string& printed, std::ostream& err, Language helpLanguage);

// --help in `lang`, generated from the table of options.
std::string usageText(Language lang);

// Says `reason` as a usage error on `err`; returns the usage status.
int usageError(std::ostream& err, std::string_view reason);

}  // namespace vorlix::cli
