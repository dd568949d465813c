// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "catalogue/catalogue.h"
#include "platform/instance_lock.h"

namespace vorlix {

// The environment variables the start reads; each empty when unset.
struct StartupEnvironment {
    std::optional<std::string_view> tarnexLang;
    std::optional<std::string_view> lcAll;
    std::optional<std::string_view> lcMessages;
    std::optional<std::string_view> lang;

    // The variables of this process.
    static StartupEnvironment fromProcess();
};

// What the desktop program does once its single-instance guard was tried.
struct StartupDecision {
    enum class Action {
        Run,     // show the main dialog in `language`
        Refuse,  // another copy runs: show notice 2000 in `language` and end
    };
    Action action = Action::Run;
    Language language = Language::English;
    bool operator==(const StartupDecision&) const = default;
};

// A guard held elsewhere refuses the start, with the notice in the locale's
// language since no choice has been made yet; otherwise (a guard that could
// not be had included) the program runs in the language of the arguments,
// else of TARNEX_LANG. `args` excludes the program name.
StartupDecision decideStartup(InstanceLock::State guard, std::span<const std::string_view> args,
                              const StartupEnvironment& env);

}  // namespace vorlix
