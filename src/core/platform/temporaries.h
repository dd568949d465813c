// SPDX-License-Identifier: MIT
#pragma once

#include <csignal>
#include <sys/types.h>

namespace vorlix {

// Called once at the start of each program. From then on SIGTERM, SIGINT,
// SIGHUP and SIGQUIT first remove the temporary files that are live (LiveTemporary) and
// then end the process as the signal would have; a signal that the program
// was started with ignored (nohup) stays ignored. SIGXFSZ is caught and does
// nothing, so that a file-size limit makes a write fail like a full disk
// instead of killing the process.
void installTemporaryCleanup() noexcept;

// A temporary file in a shared folder that the cleanup removes when one of its
// signals ends the process while the file is held, and only while the name
// still stands for that very file (device and inode): a name that is gone or
// now someone else's is left alone.
class LiveTemporary {
public:
    LiveTemporary() noexcept = default;
    ~LiveTemporary() { release(); }
    LiveTemporary(const LiveTemporary&) = delete;
    LiveTemporary& operator=(const LiveTemporary&) = delete;

    // Holds `name` (a short name, no slash) in the open folder `folder` for
    // the file `device`/`inode`, in place of what it held before; false when
    // no place is free, and then it is not removed on a signal.
    bool hold(int folder, const char* name, dev_t device, ino_t inode) noexcept;
    // Lets it go: it was renamed or removed.
    void release() noexcept;

private:
    int slot_ = -1;
};

// Keeps the cleanup's signals away from the calling thread while it lives, so
// that creating a named temporary file and holding it are one step.
class CleanupSignalsDeferred {
public:
    CleanupSignalsDeferred() noexcept;
    ~CleanupSignalsDeferred();
    CleanupSignalsDeferred(const CleanupSignalsDeferred&) = delete;
    CleanupSignalsDeferred& operator=(const CleanupSignalsDeferred&) = delete;

private:
    sigset_t saved_;
};

}  // namespace vorlix
