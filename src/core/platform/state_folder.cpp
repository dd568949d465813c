// SPDX-License-Identifier: MIT
#include "platform/state_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/unique_fd.h"

namespace vorlix {
namespace {

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// The home folder: HOME, else the password database.
std::optional<std::string> homeFolder() {
    if (const char* home = std::getenv("HOME"); absolute(home)) return std::string(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        !absolute(found->pw_dir))
        return std::nullopt;
    return std::string(found->pw_dir);
}

// mkdir -p with 0700 for every folder it makes, as the base-directory rules ask.
bool makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// The folder `name` inside `parent`, made when missing: opened without
// following a link and checked through that descriptor, so that what is
// checked is what is used. Closed (-1) when it is not the user's own.
UniqueFd ownPrivateFolder(const UniqueFd& parent, const std::string& name) {
    if (::mkdirat(parent.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
    UniqueFd folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return folder;
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return UniqueFd();
    if ((st.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0) return UniqueFd();
    return folder;
}

bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> stateFolder(std::string_view sub) {
    if (!sub.empty() && !plainName(sub)) return std::nullopt;
    std::string base;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); absolute(xdg)) {
        base = xdg;
    } else {
        const std::optional<std::string> home = homeFolder();
        if (!home) return std::nullopt;
        base = *home + "/.local/state";
    }
    // Not the temporary folder: any user can make /tmp/vorlix-<uid> first.
    if (!makeFolders(base)) return std::nullopt;
    const UniqueFd parent(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return std::nullopt;
    const UniqueFd own = ownPrivateFolder(parent, "vorlix");
    if (!own) return std::nullopt;
    std::string path = base + "/vorlix";
    if (sub.empty()) return path;
    const UniqueFd inner = ownPrivateFolder(own, std::string(sub));
    if (!inner) return std::nullopt;
    return path + "/" + std::string(sub);
}

}  // namespace vorlix
