// SPDX-License-Identifier: MIT
#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/state_folder.h"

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

std::optional<std::string> InstanceLock::lockDirectory() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0')
        return std::string(xdg);
    return stateFolder();
}

std::optional<std::string> InstanceLock::defaultPath() {
    const std::optional<std::string> folder = lockDirectory();
    if (!folder) return std::nullopt;
    return *folder + "/Vorlix.exe";
}

}  // namespace vorlix
