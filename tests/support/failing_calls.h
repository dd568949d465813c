// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <string>

#include "platform/system_calls.h"

namespace vorlix::testing {

// The real system calls, but for the ones a test makes fail: each named call
// fails with its errno from its n-th use on (1 = the first), as a full disk, a
// failing device or a file system without some feature would make it.
class FailingCalls : public SystemCalls {
public:
    // One value can stand for several functions: write and pwrite count together as Write, read
    // and pread as Read.
    enum class Call {
        Write,
        Fsync,
        Fdatasync,  // the syncs while the file is still being written
        Close,
        Rename,
        OpenUnnamed,  // openat with O_TMPFILE
        OpenNamed,    // openat that creates a file
        Link,
        Chmod,
        Chown,
        SetXattr,
        Read,
        Mkdir,
        Fallocate,
        Ftruncate,
    };

    // Replaces an earlier setting for the same call and starts its count again at zero.
    void failFrom(Call call, int nth, int error) { failures_[call] = {nth, error, 0}; }
    // Counts just the calls named in failFrom; others report 0. To count without failing, name the
    // call with an nth that is never reached.
    int uses(Call call) const {
        auto it = failures_.find(call);
        return it == failures_.end() ? 0 : it->second.seen;
    }

    int openat(int folder, const char* path, int flags, mode_t mode) override {
        // O_TMPFILE is made of several bits and shares one with O_DIRECTORY, so the whole mask is
        // compared; a plain test for non-zero would take the opening of a folder for it.
        if ((flags & O_TMPFILE) == O_TMPFILE && failing(Call::OpenUnnamed)) return -1;
        // An open without O_CREAT matches neither condition and is passed on uncounted.
        if ((flags & O_TMPFILE) != O_TMPFILE && (flags & O_CREAT) != 0 && failing(Call::OpenNamed)) return -1;
        return SystemCalls::openat(folder, path, flags, mode);
    }
    ssize_t read(int fd, void* data, std::size_t size) override {
        return failing(Call::Read) ? -1 : SystemCalls::read(fd, data, size);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        return failing(Call::Write) ? -1 : SystemCalls::write(fd, data, size);
    }
    ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
        return failing(Call::Write) ? -1 : SystemCalls::pwrite(fd, data, size, offset);
    }
    ssize_t pread(int fd, void* data, std::size_t size, off_t offset) override {
        return failing(Call::Read) ? -1 : SystemCalls::pread(fd, data, size, offset);
    }
    int fsync(int fd) override { return failing(Call::Fsync) ? -1 : SystemCalls::fsync(fd); }
    int fdatasync(int fd) override { return failing(Call::Fdatasync) ? -1 : SystemCalls::fdatasync(fd); }
    int close(int fd) override {
        // A failing close still releases the descriptor, as the system's does.
        const int result = SystemCalls::close(fd);
        // Asked after the real close, so that the errno set for the test is not overwritten by it.
        return failing(Call::Close) ? -1 : result;
    }
    int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
        return failing(Call::Link) ? -1 : SystemCalls::linkat(fromFolder, from, toFolder, to, flags);
    }
    int renameat(int fromFolder, const char* from, int toFolder, const char* to) override {
        return failing(Call::Rename) ? -1 : SystemCalls::renameat(fromFolder, from, toFolder, to);
    }
    int fchmod(int fd, mode_t mode) override {
        return failing(Call::Chmod) ? -1 : SystemCalls::fchmod(fd, mode);
    }
    int fchown(int fd, uid_t owner, gid_t group) override {
        return failing(Call::Chown) ? -1 : SystemCalls::fchown(fd, owner, group);
    }
    int fallocate(int fd, int mode, off_t offset, off_t length) override {
        return failing(Call::Fallocate) ? -1 : SystemCalls::fallocate(fd, mode, offset, length);
    }
    int ftruncate(int fd, off_t length) override {
        return failing(Call::Ftruncate) ? -1 : SystemCalls::ftruncate(fd, length);
    }
    int mkdirat(int folder, const char* path, mode_t mode) override {
        return failing(Call::Mkdir) ? -1 : SystemCalls::mkdirat(folder, path, mode);
    }
    int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) override {
        return failing(Call::SetXattr) ? -1 : SystemCalls::fsetxattr(fd, name, value, size, flags);
    }

private:
    // The settings of one call: fail from use nth on with this errno; seen is the number of uses
    // so far, failed ones included.
    struct Failure {
        int nth;
        int error;
        int seen;
    };

    // Counts a use as well as deciding on it, so it must be asked once per system call. With nth 2
    // the first use makes seen 1 and passes; the second makes it 2, sets errno and fails, and so
    // do all later ones.
    bool failing(Call call) {
        auto it = failures_.find(call);
        if (it == failures_.end()) return false;
        if (++it->second.seen < it->second.nth) return false;
        errno = it->second.error;
        return true;
    }

    // A call without an entry here goes straight to the system.
    std::map<Call, Failure> failures_;
};

}  // namespace vorlix::testing
