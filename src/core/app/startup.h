// SPDX-License-Identifier: MIT
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The one line, without its line feed, that a start which could not have the
// single-instance lock prints on standard error before it runs unguarded, in
// the language it runs in.
std::string_view unguardedLine(Language language);

// The local socket through which a second start asks the running copy to
// bring its window to the front: beside the single-instance lock, in the same
// private folder. Nothing when there is no lock folder.
std::optional<std::string> raiseSocketPath();

// What a second start sends over that socket.
inline constexpr std::string_view kRaiseRequest = "raise\n";

// The variables that tell whether a window can be shown; each empty when unset.
struct DisplayEnvironment {
    std::optional<std::string_view> display;         // DISPLAY
    std::optional<std::string_view> waylandDisplay;  // WAYLAND_DISPLAY
    std::optional<std::string_view> qtPlatform;      // QT_QPA_PLATFORM
    std::optional<std::string_view> sessionType;     // XDG_SESSION_TYPE

    static DisplayEnvironment fromProcess();
};

// Whether a display server answers, asked before the toolkit starts, since
// the toolkit aborts when none of the servers it tries does.
class DisplayProbe {
public:
    virtual ~DisplayProbe() = default;
    // An X server at `display` (":0", "host:1"); never asked with an empty name.
    virtual bool x11Answers(std::string_view display) const = 0;
    // The Wayland compositor that WAYLAND_DISPLAY names, else "wayland-0".
    virtual bool waylandAnswers() const = 0;
};

// The platforms the toolkit (Qt 6) tries, in order, each with its options
// ("xcb", "offscreen:fontengine=freetype"): -platform, else QT_QPA_PLATFORM,
// else its default, which puts Wayland before X11 when WAYLAND_DISPLAY is
// set or XDG_SESSION_TYPE is wayland.
std::vector<std::string_view> toolkitPlatforms(std::span<const std::string_view> args,
                                               const DisplayEnvironment& env);

// What the desktop program does before the toolkit starts.
enum class EarlyAction {
    Start,      // go on: guard, language, window
    Help,       // print the usage on standard output, exit 0
    Version,    // print the version on standard output, exit 0
    NoDisplay,  // print one line on standard error, exit kNoDisplayStatus
};

// -h, --help and --version, the first of them that is given, end the program
// before anything else. Otherwise the program starts when one of the
// toolkit's platforms can: an X11 platform ("xcb") when the display it would
// open (-display, else DISPLAY) answers, a Wayland one when the compositor
// answers, any other ("offscreen") always. When none can, NoDisplay: set or
// not, the variables name no display the window could be shown on. `args`
// are the arguments as typed, without the program name.
EarlyAction decideEarlyAction(std::span<const std::string_view> args, const DisplayEnvironment& env,
                              const DisplayProbe& probe);

inline constexpr int kNoDisplayStatus = 1;

// The usage text of `vorlix --help`, ending in a line feed.
std::string_view desktopUsage();

// The one line, without its line feed, that a start without a display prints.
std::string_view noDisplayLine();

// Carries out decideEarlyAction: prints what it asks for and returns the exit
// status, or nothing when the program is to start.
std::optional<int> runEarlyAction(std::span<const std::string> args, const DisplayEnvironment& env,
                                  const DisplayProbe& probe, std::ostream& out, std::ostream& err);

}  // namespace vorlix
