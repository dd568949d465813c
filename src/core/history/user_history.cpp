// SPDX-License-Identifier: MIT
#include "history/user_history.h"

#include <cerrno>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include "platform/state_folder.h"

namespace vorlix {

// Picks the configuration folder, reads the history limits there and opens the store with them. An
// absolute XDG_CONFIG_HOME wins over an absolute HOME, and the account's home comes last; a
// relative path counts as unset.
std::string configFolder() {
    // Only an absolute XDG_CONFIG_HOME counts, as the base directory rules say.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return std::string(config) + "/vorlix";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/vorlix";
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A user without an entry gives 0 with `found` null, so both are tested; pw_dir points into
    // `buffer`.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        entry.pw_dir == nullptr || entry.pw_dir[0] != '/')
        return {};
    return std::string(entry.pw_dir) + "/.config/vorlix";
}

UserHistory openUserHistory(bool openWhenOff, HistoryOptions options) {
    UserHistory history;
    const std::string config = configFolder();
    HistorySettings settings = readHistorySettings(config);
    history.ignored = std::move(settings.ignored);
    // Replaces the limits the caller passed; its other options reach the store as given.
    options.limits = settings.limits;
    history.off = options.limits.versionsPerDestination == 0 || options.limits.totalBytes == 0;
    // Returns before the state folder is looked up: `store` stays null and `error` 0.
    if (history.off && !openWhenOff) return history;
    const std::optional<std::string> root = stateFolder("history");
    if (!root) {
        history.error = errno != 0 ? errno : EACCES;
        return history;
    }
    history.store = HistoryStore::open(*root, std::move(options), history.error);
    return history;
}

}  // namespace vorlix
