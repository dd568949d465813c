// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include <cstdlib>
#include <ostream>
#include <vector>

#include "catalogue/language_choice.h"
#include "version.h"

namespace vorlix {
namespace {

// An unset variable gives nullopt and a set but empty one an empty view, a difference
// toolkitPlatforms relies on for WAYLAND_DISPLAY. The view points into the process environment, so
// changing the variable later can leave it dangling.
std::optional<std::string_view> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

bool nonEmpty(std::optional<std::string_view> value) { return value && !value->empty(); }

// The toolkit takes "--platform" for "-platform", and so on.
std::string_view qtOption(std::string_view arg) { return arg.starts_with("--") ? arg.substr(1) : arg; }

// Empty entries are dropped, so ";xcb;;wayland" gives "xcb" and "wayland", and ";" gives an empty
// vector. The views point into the text behind `list`, which must outlive them.
std::vector<std::string_view> splitPlatforms(std::string_view list) {
    std::vector<std::string_view> platforms;
    while (!list.empty()) {
        const std::size_t semi = list.find(';');
        const std::string_view entry = list.substr(0, semi);
        // The last entry needs its own case: npos + 1 wraps to 0, so substr would return the same
        // list again and the loop would not end.
        list = semi == std::string_view::npos ? std::string_view{} : list.substr(semi + 1);
        if (!entry.empty()) platforms.push_back(entry);
    }
    return platforms;
}

constexpr std::string_view kUsage =
    "Usage: vorlix [-L:JPN | -L:ENG]\n"
    "       vorlix -h | --help\n"
    "       vorlix --version\n"
    "The machining-condition registration tool (加工条件登録ツール): a dialog that\n"
    "registers a cutting-condition file, scaled by a calculation file, as a\n"
    "condition file in a machining-technology folder (which must hold COND).\n"
    "\n"
    "  -L:JPN      show the user interface in Japanese\n"
    "  -L:ENG      show it with the English set, which reads \"\" (two double\n"
    "              quotes) for every label and message but the title, Close\n"
    "              and the version item\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Without -L:, TARNEX_LANG=JPN selects Japanese, anything else English.\n"
    "Only one copy runs at a time: a second start shows a notice and brings\n"
    "the running window to the front.\n"
    "Without a display (DISPLAY, WAYLAND_DISPLAY) use vorlix-register(1).\n";

constexpr std::string_view kNoDisplay =
    "vorlix: no display: DISPLAY and WAYLAND_DISPLAY name none that answers; use vorlix-register on a "
    "terminal";

constexpr std::string_view kUnguardedEnglish =
    "vorlix: no folder can hold the single-instance lock (XDG_RUNTIME_DIR, else XDG_STATE_HOME/vorlix or "
    "~/.local/state/vorlix): starting without it, so a second copy will not be refused";
constexpr std::string_view kUnguardedJapanese =
    "vorlix: 多重起動防止のロックを置けるフォルダーがありません (XDG_RUNTIME_DIR、なければ "
    "XDG_STATE_HOME/vorlix または ~/.local/state/vorlix)。ロックなしで起動するため、二つ目の起動は"
    "拒否されません。";

}  // namespace

// Values are matched to members by position and all have the same type, so a swapped pair would
// still compile. Keep this order in step with the struct.
StartupEnvironment StartupEnvironment::fromProcess() {
    return {variable("TARNEX_LANG"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")};
}

// When another copy holds the lock, the language comes from the locale variables alone, and `args`
// and TARNEX_LANG are ignored. Every other lock state runs.
StartupDecision decideStartup(InstanceLock::State guard, std::span<const std::string_view> args,
                              const StartupEnvironment& env) {
    if (guard == InstanceLock::State::HeldElsewhere)
        return {StartupDecision::Action::Refuse, localeLanguage(env.lcAll, env.lcMessages, env.lang)};
    return {StartupDecision::Action::Run, chooseLanguage(args, env.tarnexLang)};
}

std::string_view unguardedLine(Language language) {
    return language == Language::Japanese ? kUnguardedJapanese : kUnguardedEnglish;
}

// Derived from the lock path, so both copies agree on it: a lock at /a/b gives /a/b.socket.
// Without a lock path there is no socket path either.
std::optional<std::string> raiseSocketPath() {
    const std::optional<std::string> lock = InstanceLock::defaultPath();
    if (!lock) return std::nullopt;
    return *lock + ".socket";
}

DisplayEnvironment DisplayEnvironment::fromProcess() {
    return {variable("DISPLAY"), variable("WAYLAND_DISPLAY"), variable("QT_QPA_PLATFORM"),
            variable("XDG_SESSION_TYPE")};
}

// Later sources replace earlier ones: the session default, a non-empty QT_QPA_PLATFORM, then the
// last -platform argument. The result borrows from `args` and `env`.
std::vector<std::string_view> toolkitPlatforms(std::span<const std::string_view> args,
                                               const DisplayEnvironment& env) {
    // Qt 6.4 as Debian builds it: "xcb", or "wayland;xcb" in a Wayland
    // session; a set WAYLAND_DISPLAY counts even when empty.
    std::string_view platforms = env.waylandDisplay || env.sessionType == "wayland" ? "wayland;xcb" : "xcb";
    if (nonEmpty(env.qtPlatform)) platforms = *env.qtPlatform;
    // Stopping one short ignores a trailing -platform that has no value. The extra ++i steps over
    // the value, so it is not itself read as an option.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (qtOption(args[i]) == "-platform") platforms = args[++i];
    }
    return splitPlatforms(platforms);
}

EarlyAction decideEarlyAction(std::span<const std::string_view> args, const DisplayEnvironment& env,
                              const DisplayProbe& probe) {
    // Runs before any probe, so help and version work without a display. The first match wins:
    // "--version -h" gives Version.
    for (std::string_view arg : args) {
        if (arg == "-h" || arg == "--help") return EarlyAction::Help;
        if (arg == "--version") return EarlyAction::Version;
    }
    // A -display argument replaces DISPLAY even when its value is empty, and an empty name rules
    // out xcb without a probe.
    std::string_view x11Display = env.display.value_or("");
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (qtOption(args[i]) == "-display") x11Display = args[++i];
    }
    // Tried in list order until one can start: with "wayland;xcb" and no Wayland answer, an
    // answering X display still gives Start.
    for (std::string_view platform : toolkitPlatforms(args, env)) {
        // Drops parameters after a colon, so "wayland:a=b" is compared as "wayland"; without a
        // colon the whole entry is kept.
        const std::string_view name = platform.substr(0, platform.find(':'));
        if (name == "xcb") {
            if (!x11Display.empty() && probe.x11Answers(x11Display)) return EarlyAction::Start;
        } else if (name.starts_with("wayland")) {
            if (probe.waylandAnswers()) return EarlyAction::Start;
        } else {
            return EarlyAction::Start;  // needs no display server, as far as we know
        }
    }
    return EarlyAction::NoDisplay;
}

std::string_view desktopUsage() { return kUsage; }

std::string_view noDisplayLine() { return kNoDisplay; }

// nullopt tells the caller to go on starting; a number is the exit status to end with.
std::optional<int> runEarlyAction(std::span<const std::string> args, const DisplayEnvironment& env,
                                  const DisplayProbe& probe, std::ostream& out, std::ostream& err) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    switch (decideEarlyAction(views, env, probe)) {
    case EarlyAction::Start: return std::nullopt;
    case EarlyAction::Help: out << kUsage << std::flush; return 0;
    case EarlyAction::Version: out << "vorlix (Vorlix) " << kVersion << '\n' << std::flush; return 0;
    case EarlyAction::NoDisplay: err << kNoDisplay << '\n' << std::flush; return kNoDisplayStatus;
    }
    return std::nullopt;
}

}  // namespace vorlix
