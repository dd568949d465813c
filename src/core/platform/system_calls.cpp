// SPDX-License-Identifier: MIT
#include "platform/system_calls.h"

#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vorlix {

// Hands file operations straight to the C library, cloning through an ioctl, and returns the
// result with errno as the call left it. Nothing here retries after EINTR or finishes a short
// transfer, so such loops belong to the caller. ReplacementFile::open() takes a SystemCalls
// reference and uses the shared object of real() when given none.
int SystemCalls::openat(int folder, const char* path, int flags, mode_t mode) {
    return ::openat(folder, path, flags, mode);
}
ssize_t SystemCalls::read(int fd, void* data, std::size_t size) { return ::read(fd, data, size); }
ssize_t SystemCalls::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
ssize_t SystemCalls::pwrite(int fd, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}
ssize_t SystemCalls::pread(int fd, void* data, std::size_t size, off_t offset) {
    return ::pread(fd, data, size, offset);
}
// Returns -1 with errno, unlike posix_fallocate, which returns the error number itself.
int SystemCalls::fallocate(int fd, int mode, off_t offset, off_t length) {
    return ::fallocate(fd, mode, offset, length);
}
int SystemCalls::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int SystemCalls::fsync(int fd) { return ::fsync(fd); }
int SystemCalls::fdatasync(int fd) { return ::fdatasync(fd); }
int SystemCalls::close(int fd) { return ::close(fd); }
int SystemCalls::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int SystemCalls::fstatat(int folder, const char* path, struct stat* st, int flags) {
    return ::fstatat(folder, path, st, flags);
}
int SystemCalls::linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return ::linkat(fromFolder, from, toFolder, to, flags);
}
int SystemCalls::renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    return ::renameat(fromFolder, from, toFolder, to);
}
int SystemCalls::unlinkat(int folder, const char* path, int flags) { return ::unlinkat(folder, path, flags); }
int SystemCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int SystemCalls::fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
// With size 0 it returns the bytes needed and writes nothing, which sizedValue() relies on; a list
// that outgrew the buffer gives ERANGE.
ssize_t SystemCalls::flistxattr(int fd, char* names, std::size_t size) {
    return ::flistxattr(fd, names, size);
}
ssize_t SystemCalls::fgetxattr(int fd, const char* name, void* value, std::size_t size) {
    return ::fgetxattr(fd, name, value, size);
}
int SystemCalls::fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
    return ::fsetxattr(fd, name, value, size, flags);
}

int SystemCalls::faccessat(int folder, const char* path, int mode, int flags) {
    return ::faccessat(folder, path, mode, flags);
}
int SystemCalls::mkdirat(int folder, const char* path, mode_t mode) { return ::mkdirat(folder, path, mode); }
// The text gets no terminating null and is cut silently at `size`, so a result equal to `size` may
// be incomplete.
ssize_t SystemCalls::readlinkat(int folder, const char* path, char* text, std::size_t size) {
    return ::readlinkat(folder, path, text, size);
}
int SystemCalls::flock(int fd, int operation) { return ::flock(fd, operation); }
// Plain dup() would leave the copy without close-on-exec; 0 is the lowest descriptor number it may
// get.
int SystemCalls::dup(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
// The ioctl is issued on the destination, with the source as its argument.
int SystemCalls::cloneFile(int to, int from) { return ::ioctl(to, FICLONE, from); }
// A null offset uses and moves that descriptor's own position; otherwise the pointed-to offset
// advances instead.
ssize_t SystemCalls::copyFileRange(int from, loff_t* fromOffset, int to, loff_t* toOffset, std::size_t size) {
    return ::copy_file_range(from, fromOffset, to, toOffset, size, 0);
}

SystemCalls& SystemCalls::real() {
    // Built once, on the first call, even when threads race for it.
    static SystemCalls calls;
    return calls;
}

}  // namespace vorlix
