// SPDX-License-Identifier: MIT
#include "platform/scratch_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>

namespace vorlix {
namespace {

// Keeps bytes in a file without a name, read and written by position rather than through the
// descriptor's own offset. open() tries the temporary folder first and then the fallback; the
// object owns the descriptor until its destructor closes it. The first failure stays in error_,
// and from then on both transfer methods return false without touching the file.
const char* temporaryFolder() noexcept {
    // A relative TMPDIR would depend on where the program was started.
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

}  // namespace

std::unique_ptr<ScratchFile> ScratchFile::open(SystemCalls& calls, int fallback) {
    constexpr int kFlags = O_TMPFILE | O_RDWR | O_CLOEXEC;
    int fd = calls.openat(AT_FDCWD, temporaryFolder(), kFlags, 0600);
    // A fallback of -1 skips this try, so the caller sees the errno of the first one.
    if (fd < 0 && fallback >= 0) fd = calls.openat(fallback, ".", kFlags, 0600);
    if (fd < 0) return nullptr;
    return std::unique_ptr<ScratchFile>(new ScratchFile(calls, fd));
}

ScratchFile::~ScratchFile() { calls_.close(fd_); }

bool ScratchFile::fail(int error) noexcept {
    if (error_ == 0) error_ = error;
    return false;
}

bool ScratchFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (error_ == 0 && size != 0) {
        const ssize_t n = calls_.pwrite(fd_, at, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno, so EIO stands in for it and the loop cannot spin.
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        // A short write goes on where it stopped: 4 of 10 bytes written at offset 100 leave 6 for
        // offset 104.
        at += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return error_ == 0;
}

bool ScratchFile::readAt(std::uint64_t offset, void* data, std::size_t size) {
    char* at = static_cast<char*>(data);
    while (error_ == 0 && size != 0) {
        const ssize_t n = calls_.pread(fd_, at, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Fewer bytes than were written: someone cut the file short.
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        at += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return error_ == 0;
}

}  // namespace vorlix
