// SPDX-License-Identifier: MIT
#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorlix {

InstanceLock::InstanceLock(const std::string& path) {
    // O_CLOEXEC: an editor started by the program must not inherit the lock.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Acquired;
        return;
    }
    state_ = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
    ::close(fd_);
    fd_ = -1;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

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

}  // namespace

std::optional<std::string> InstanceLock::lockDirectory() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0')
        return std::string(xdg);
    // Not the temporary folder: any user can make /tmp/vorlix-<uid> first and so switch the guard off.
    std::string state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); absolute(xdg)) {
        state = xdg;
    } else {
        const std::optional<std::string> home = homeFolder();
        if (!home) return std::nullopt;
        state = *home + "/.local/state";
    }
    const std::string dir = state + "/vorlix";
    if (!makeFolders(dir)) return std::nullopt;
    // Someone else's folder, or a link planted in its place, must not be used.
    const uid_t uid = ::getuid();
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return std::nullopt;
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
    return dir;
}

std::optional<std::string> InstanceLock::defaultPath() {
    const std::optional<std::string> folder = lockDirectory();
    if (!folder) return std::nullopt;
    return *folder + "/Vorlix.exe";
}

}  // namespace vorlix
