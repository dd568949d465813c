// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace vorlix {

// The system calls that read inputs and write and replace files, behind one
// seam so that tests can make any of them fail the way a full or failing disk,
// a file system without some feature or a file changed by someone else does.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;

    virtual int openat(int folder, const char* path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* data, std::size_t size);
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset);
    virtual ssize_t pread(int fd, void* data, std::size_t size, off_t offset);
    virtual int fsync(int fd);
    virtual int fallocate(int fd, int mode, off_t offset, off_t length);
    virtual int ftruncate(int fd, off_t length);
    virtual int fdatasync(int fd);
    virtual int close(int fd);
    virtual int fstat(int fd, struct stat* st);
    virtual int fstatat(int folder, const char* path, struct stat* st, int flags);
    virtual int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    virtual int renameat(int fromFolder, const char* from, int toFolder, const char* to);
    virtual int unlinkat(int folder, const char* path, int flags);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t owner, gid_t group);
    virtual ssize_t flistxattr(int fd, char* names, std::size_t size);
    virtual ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size);
    virtual int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags);
    virtual int faccessat(int folder, const char* path, int mode, int flags);
    virtual int mkdirat(int folder, const char* path, mode_t mode);
    virtual ssize_t readlinkat(int folder, const char* path, char* text, std::size_t size);
    virtual int flock(int fd, int operation);
    virtual int dup(int fd);  // close-on-exec
    // ioctl(FICLONE): `to` shares the blocks of `from`.
    virtual int cloneFile(int to, int from);
    virtual ssize_t copyFileRange(int from, loff_t* fromOffset, int to, loff_t* toOffset, std::size_t size);

    // The calls as the system makes them.
    static SystemCalls& real();
};

}  // namespace vorlix
