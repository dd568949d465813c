// SPDX-License-Identifier: MIT
#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

namespace {

// The runtime folder as the base-directory rules define it: an absolute path
// to a folder of the user's own, mode 0700. Not one shared by mistake, where
// another user's lock would keep ours from starting, nor one left from the
// user before su, nor a relative one, which would follow the current folder.
bool usableRuntimeFolder(const char* path) {
    if (path == nullptr || path[0] != '/') return false;
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool usable = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
                        (st.st_mode & 0777) == 0700;
    ::close(fd);
    return usable;
}

}  // namespace

std::optional<std::string> InstanceLock::lockDirectory() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); usableRuntimeFolder(xdg)) return std::string(xdg);
    return stateFolder();
}

std::optional<std::string> InstanceLock::defaultPath() {
    const std::optional<std::string> folder = lockDirectory();
    if (!folder) return std::nullopt;
    return *folder + "/Vorlix.exe";
}

}  // namespace vorlix
