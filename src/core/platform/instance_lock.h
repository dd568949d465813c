// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace vorlix {

// The guard that keeps a second copy of the program from running: an
// exclusive lock on a file, released by the system when the process ends.
class InstanceLock {
public:
    enum class State {
        Acquired,       // this process holds the lock
        HeldElsewhere,  // another process holds it
        Unavailable,    // no lock file could be had: run without the guard
    };

    // Tries once, without waiting, to lock `path` (created when missing).
    explicit InstanceLock(const std::string& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const noexcept { return state_; }

    // The folder for the lock: XDG_RUNTIME_DIR when it names, by an absolute
    // path, a folder of the user's own with mode 0700; else the user's checked
    // state folder (stateFolder()). Nothing when neither can be had.
    static std::optional<std::string> lockDirectory();

    // The program's lock file, "Vorlix.exe" in the lock directory; nothing
    // when there is no such directory.
    static std::optional<std::string> defaultPath();

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
};

}  // namespace vorlix
