// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include <cstdlib>

#include "catalogue/language_choice.h"

namespace vorlix {
namespace {

std::optional<std::string_view> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

StartupEnvironment StartupEnvironment::fromProcess() {
    return {variable("TARNEX_LANG"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")};
}

StartupDecision decideStartup(InstanceLock::State guard, std::span<const std::string_view> args,
                              const StartupEnvironment& env) {
    if (guard == InstanceLock::State::HeldElsewhere)
        return {StartupDecision::Action::Refuse, localeLanguage(env.lcAll, env.lcMessages, env.lang)};
    return {StartupDecision::Action::Run, chooseLanguage(args, env.tarnexLang)};
}

}  // namespace vorlix
