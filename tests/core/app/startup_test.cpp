// SPDX-License-Identifier: MIT
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "version.h"

namespace vorlix::testing {
namespace {

using Action = StartupDecision::Action;
using State = InstanceLock::State;

// Checks the decisions taken before the desktop program opens a window: whether to run or refuse
// and in which language, and whether to print help, a version or a missing-display message
// instead. Most tests are tables whose rows pass arguments and environment as plain values, so
// they depend on neither the real environment nor a real display. AnsweringServers stands in for
// the display servers, and ScopedEnv sets real variables where the reading of the process
// environment is itself under test.
TEST(Startup, DecidesFromTheGuardTheArgumentsAndTheEnvironment) {
    struct Case {
        const char* name;
        State guard;
        std::vector<std::string_view> args;
        StartupEnvironment env;
        StartupDecision expected;
    };
    // With the guard held elsewhere, neither -L nor the first environment entry counts. In the
    // last row both ask for Japanese, yet the locale entry "C" outranks "ja_JP.UTF-8" and the
    // notice is English.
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
    // Named objects, so the settings last until the end of the test and are in force when
    // fromProcess() reads them.
    const ScopedEnv tarnex("TARNEX_LANG", "JPN");
    const ScopedEnv all("LC_ALL", std::nullopt);
    const ScopedEnv messages("LC_MESSAGES", "ja_JP");
    const ScopedEnv lang("LANG", "");
    const StartupEnvironment env = StartupEnvironment::fromProcess();
    EXPECT_EQ(env.tarnexLang, "JPN");
    EXPECT_EQ(env.lcAll, std::nullopt);
    EXPECT_EQ(env.lcMessages, "ja_JP");
    // Set but empty must stay distinct from unset: an empty optional would not compare equal to
    // "".
    EXPECT_EQ(env.lang, "");
}

TEST(Startup, UnguardedStartSaysSoInOneLineOfItsLanguage) {
    EXPECT_EQ(unguardedLine(Language::English),
              "vorlix: no folder can hold the single-instance lock (XDG_RUNTIME_DIR, else "
              "XDG_STATE_HOME/vorlix or ~/.local/state/vorlix): starting without it, so a second copy "
              "will not be refused");
    EXPECT_EQ(unguardedLine(Language::Japanese),
              "vorlix: 多重起動防止のロックを置けるフォルダーがありません (XDG_RUNTIME_DIR、なければ "
              "XDG_STATE_HOME/vorlix または ~/.local/state/vorlix)。ロックなしで起動するため、"
              "二つ目の起動は拒否されません。");
    // The text carries no line end of its own, so whoever prints it has to add one.
    for (Language language : {Language::English, Language::Japanese})
        EXPECT_EQ(unguardedLine(language).find('\n'), std::string_view::npos);
}

TEST(Startup, RaiseSocketLiesBesideTheLock) {
    TempDir runtime;
    // Both the socket path and the lock path below are worked out while this is in force, so they
    // fall in the scratch folder and not in the user's runtime folder.
    const ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.str());
    const std::optional<std::string> socket = raiseSocketPath();
    // Stops the test before the empty optional would be dereferenced.
    ASSERT_TRUE(socket.has_value());
    EXPECT_EQ(std::filesystem::path(*socket).parent_path(), std::filesystem::path(runtime.str()));
    EXPECT_EQ(*socket, InstanceLock::defaultPath().value() + ".socket");
}

// The display servers that answer in a test.
struct AnsweringServers final : DisplayProbe {
    // By default nothing answers: no X server and no compositor.
    AnsweringServers(std::vector<std::string> x11Servers = {}, bool compositor = false)
        : x11(std::move(x11Servers)), wayland(compositor) {}
    std::vector<std::string> x11;
    bool wayland;

    bool x11Answers(std::string_view display) const override {
        // Display names are compared as whole strings, so ":0" does not answer for ":0.0".
        return std::find(x11.begin(), x11.end(), display) != x11.end();
    }
    bool waylandAnswers() const override { return wayland; }
};

TEST(EarlyAction, DecidesFromTheArgumentsAndTheDisplay) {
    using A = EarlyAction;
    struct Case {
        const char* name;
        std::vector<std::string_view> args;
        DisplayEnvironment env;
        EarlyAction expected;
        // Rows that name no servers get X on :0 and :1 and no compositor. That is why "-display
        // :1" starts with no variable set, while a Wayland row has to pass `compositor` to start.
        AnsweringServers servers{{":0", ":1"}};
    };
    // The entries are, in order, the X display, the Wayland display, the platform list and the
    // session type.
    const DisplayEnvironment none{};
    const DisplayEnvironment x11{":0", {}, {}, {}};
    const AnsweringServers nothingAnswers{};
    const AnsweringServers compositor{{}, true};
    const AnsweringServers both{{":0"}, true};
    // A start needs just one usable platform in the list: "wayland;offscreen" starts with no
    // server because offscreen needs none, while "wayland-egl;xcb" does not. A server that answers
    // is no help if its platform was not chosen: in the row with "xcb" and display :99 the
    // compositor answers, but the result is still NoDisplay.
    const Case cases[] = {
        {"help without a display", {"--help"}, none, A::Help},
        {"short help", {"-L:JPN", "-h"}, none, A::Help},
        {"version without a display", {"--version"}, none, A::Version},
        {"the first of them wins", {"--version", "--help"}, none, A::Version},
        {"help with a display", {"--help"}, x11, A::Help},
        {"only these spellings", {"-help", "-version", "--HELP"}, x11, A::Start},
        {"X11", {"-L:JPN"}, x11, A::Start},
        {"Wayland", {}, {{}, "wayland-0", {}, {}}, A::Start, compositor},
        {"nothing", {"-L:JPN"}, none, A::NoDisplay},
        {"empty variables are none", {}, {"", "", "", ""}, A::NoDisplay},
        {"offscreen needs none", {}, {{}, {}, "offscreen", {}}, A::Start},
        {"a platform's options", {}, {{}, {}, "offscreen:fontengine=freetype", {}}, A::Start},
        {"X11 platform named", {}, {{}, {}, "xcb", {}}, A::NoDisplay},
        {"display servers only", {}, {{}, {}, "wayland-egl;xcb", {}}, A::NoDisplay},
        {"one that needs none", {}, {{}, {}, "wayland;offscreen", {}}, A::Start},
        {"platform argument", {"-platform", "offscreen", "-L:JPN"}, none, A::Start},
        {"platform argument, two dashes", {"--platform", "minimal"}, none, A::Start},
        {"argument over the variable", {"-platform", "xcb"}, {{}, {}, "offscreen", {}}, A::NoDisplay},
        {"platform without its value", {"-platform"}, none, A::NoDisplay},
        {"X11 display argument", {"-display", ":1"}, none, A::Start},
        // Set but not answering: a stale ssh -X, sudo, a server that is gone.
        {"X server gone", {"-L:JPN"}, {":99", {}, {}, {}}, A::NoDisplay, nothingAnswers},
        {"compositor gone", {}, {{}, "nowhere", {}, {}}, A::NoDisplay, nothingAnswers},
        {"both gone", {}, {":99", "nowhere", {}, "wayland"}, A::NoDisplay, nothingAnswers},
        {"display argument over the variable", {"-display", ":99"}, x11, A::NoDisplay},
        {"X11 after a compositor that is gone", {}, {":0", "nowhere", {}, {}}, A::Start},
        {"Wayland session", {}, {{}, {}, {}, "wayland"}, A::Start, compositor},
        {"X11 session ignores a compositor", {}, {{}, {}, {}, "x11"}, A::NoDisplay, compositor},
        {"X11 chosen though a compositor answers",
         {},
         {":99", "wayland-0", "xcb", {}},
         A::NoDisplay,
         compositor},
        {"Wayland chosen though X answers", {}, {":0", {}, "wayland", {}}, A::NoDisplay},
        {"X11 with its options", {}, {":0", {}, "xcb:nograb", {}}, A::Start, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideEarlyAction(c.args, c.env, c.servers), c.expected);
    }
}

TEST(EarlyAction, ListsThePlatformsTheToolkitTries) {
    struct Case {
        const char* name;
        std::vector<std::string_view> args;
        DisplayEnvironment env;
        std::vector<std::string_view> expected;
    };
    // The order is part of the result, with wayland tried before xcb. A platform list replaces the
    // defaults: "offscreen;;xcb" drops its empty entry and gains no wayland although a Wayland
    // display is set. An argument replaces the variable in turn and keeps its options, as in
    // "minimal:x=1".
    const Case cases[] = {
        {"default", {}, {":0", {}, {}, {}}, {"xcb"}},
        {"Wayland display set", {}, {{}, "wayland-0", {}, {}}, {"wayland", "xcb"}},
        {"set though empty", {}, {{}, "", {}, {}}, {"wayland", "xcb"}},
        {"Wayland session", {}, {{}, {}, {}, "wayland"}, {"wayland", "xcb"}},
        {"variable", {}, {{}, "w", "offscreen;;xcb", {}}, {"offscreen", "xcb"}},
        {"empty variable is none", {}, {{}, {}, "", {}}, {"xcb"}},
        {"argument", {"--platform", "minimal:x=1"}, {{}, {}, "xcb", {}}, {"minimal:x=1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toolkitPlatforms(c.args, c.env), c.expected);
    }
}

TEST(EarlyAction, PrintsWhatItIsAskedAndGivesTheStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        DisplayEnvironment env;
        // Empty means that nothing was printed and the start goes on; 0 means that the request was
        // answered and the process should end successfully.
        std::optional<int> status;
        std::string out, err;
    };
    // Help and version go to the output stream and the missing display to the error stream; in
    // each row the other stream must stay empty.
    const Case cases[] = {
        {"help", {"--help"}, {}, 0, std::string(desktopUsage()), ""},
        {"version", {"--version"}, {}, 0, "vorlix (Vorlix) " + std::string(kVersion) + "\n", ""},
        {"no display", {"-L:JPN"}, {}, kNoDisplayStatus, "", std::string(noDisplayLine()) + "\n"},
        {"start", {"-L:JPN"}, {":0", {}, {}, {}}, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out, err;
        // With X answering on :0 alone, the third row fails for want of a DISPLAY value, not of a
        // server.
        EXPECT_EQ(runEarlyAction(c.args, c.env, AnsweringServers{{":0"}}, out, err), c.status);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
    // Must differ from the 0 of help and version, or a caller could not tell a failed start from
    // an answered request.
    EXPECT_NE(kNoDisplayStatus, 0);
    // runEarlyAction adds the line feed, as the "no display" row expects.
    EXPECT_EQ(noDisplayLine().find('\n'), std::string_view::npos);
}

TEST(EarlyAction, UsageNamesEveryOption) {
    const std::string_view usage = desktopUsage();
    for (std::string_view option : {"-L:JPN", "-L:ENG", "-h, --help", "--version", "TARNEX_LANG"})
        EXPECT_NE(usage.find(option), std::string_view::npos) << option;
    // The usage text brings its own final line feed; the "help" row above expects it printed with
    // nothing added.
    EXPECT_TRUE(usage.ends_with('\n'));
}

TEST(EarlyAction, ReadsTheDisplayVariablesOfTheProcess) {
    // Each variable gets a value of its own, so a field filled from the wrong variable would be
    // noticed.
    const ScopedEnv display("DISPLAY", ":7");
    const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    const ScopedEnv session("XDG_SESSION_TYPE", "x11");
    const DisplayEnvironment env = DisplayEnvironment::fromProcess();
    EXPECT_EQ(env.display, ":7");
    // Unset must not arrive as "": toolkitPlatforms() puts wayland first as soon as this variable
    // is set, even if it is empty.
    EXPECT_EQ(env.waylandDisplay, std::nullopt);
    EXPECT_EQ(env.qtPlatform, "offscreen");
    EXPECT_EQ(env.sessionType, "x11");
}

}  // namespace
}  // namespace vorlix::testing
