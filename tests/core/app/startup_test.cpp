// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "app/startup.h"
#include "scoped_env.h"

namespace vorlix::testing {
namespace {

using Action = StartupDecision::Action;
using State = InstanceLock::State;

TEST(Startup, DecidesFromTheGuardTheArgumentsAndTheEnvironment) {
    struct Case {
        const char* name;
        State guard;
        std::vector<std::string_view> args;
        StartupEnvironment env;
        StartupDecision expected;
    };
    const Case cases[] = {
        {"free guard, nothing given", State::Acquired, {}, {}, {Action::Run, Language::English}},
        {"option", State::Acquired, {"-L:JPN"}, {}, {Action::Run, Language::Japanese}},
        {"environment", State::Acquired, {}, {"jpn", {}, {}, {}}, {Action::Run, Language::Japanese}},
        {"option over environment",
         State::Acquired,
         {"-L:ENG"},
         {"JPN", {}, {}, {}},
         {Action::Run, Language::English}},
        {"no guard to be had runs all the same",
         State::Unavailable,
         {"-L:JPN"},
         {},
         {Action::Run, Language::Japanese}},
        {"held elsewhere: the notice speaks the locale",
         State::HeldElsewhere,
         {"-L:ENG"},
         {"ENG", {}, {}, "ja_JP.UTF-8"},
         {Action::Refuse, Language::Japanese}},
        {"held elsewhere, English locale",
         State::HeldElsewhere,
         {"-L:JPN"},
         {"JPN", "C", {}, "ja_JP.UTF-8"},
         {Action::Refuse, Language::English}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideStartup(c.guard, c.args, c.env), c.expected);
    }
}

TEST(Startup, ReadsTheEnvironmentOfTheProcess) {
    const ScopedEnv tarnex("TARNEX_LANG", "JPN");
    const ScopedEnv all("LC_ALL", std::nullopt);
    const ScopedEnv messages("LC_MESSAGES", "ja_JP");
    const ScopedEnv lang("LANG", "");
    const StartupEnvironment env = StartupEnvironment::fromProcess();
    EXPECT_EQ(env.tarnexLang, "JPN");
    EXPECT_EQ(env.lcAll, std::nullopt);
    EXPECT_EQ(env.lcMessages, "ja_JP");
    EXPECT_EQ(env.lang, "");
}

}  // namespace
}  // namespace vorlix::testing
