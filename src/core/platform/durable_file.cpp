// SPDX-License-Identifier: MIT
#include "platform/durable_file.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/writeback.h"

namespace vorlix {
namespace {

// Creates, writes, copies, names and syncs files through SystemCalls, working on open descriptors
// and on names relative to an open folder. New content starts in createNewFile or
// writeDurableFile; an unnamed file gets its name from linkUnnamed, and renameDurably moves a name
// into place and then syncs the folder. Failures come back as a false or empty result with the
// cause in errno, so a step added between a failed call and its return must preserve errno.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// Errors by which a file system says it cannot share blocks or copy in the
// kernel between these two files: the next way is tried.
bool notThisWay(int error) noexcept {
    return error == EOPNOTSUPP || error == ENOTTY || error == EXDEV || error == EINVAL || error == ENOSYS ||
           error == EBADF || error == ETXTBSY || error == EPERM;
}

}  // namespace

bool writeAll(SystemCalls& calls, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = calls.write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        // A write may take fewer bytes than asked: 4 taken of 10 leave 6 for the next round.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

NewFile createNewFile(SystemCalls& calls, int folder, const char* name, mode_t mode) {
    NewFile made;
    made.fd = UniqueFd(calls.openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode), calls);
    if (made.fd) {
        made.unnamed = true;
        return made;
    }
    // These three errors can mean that the kernel or the file system does not know O_TMPFILE, so
    // only they lead to the named file; after another error the descriptor returned is empty.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return made;
    made.fd =
        UniqueFd(calls.openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode), calls);
    return made;
}

bool linkUnnamed(SystemCalls& calls, int fd, int folder, const char* name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is a symbolic link: without AT_SYMLINK_FOLLOW the link itself would be the
    // source, not the open file. An existing name is not replaced; linkat fails with EEXIST.
    return calls.linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0;
}

bool writeDurableFile(SystemCalls& calls, int folder, const char* name, std::string_view bytes, mode_t mode) {
    UniqueFd fd(calls.openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode),
                calls);
    if (!fd) return false;
    // This syncs the file, not its entry in the folder, which takes a syncFolder of its own.
    if (writeAll(calls, fd.get(), bytes) && calls.fsync(fd.get()) == 0) return true;
    // O_EXCL means this call made the file, so removing it destroys nothing older. The errno is
    // saved because unlinkat may overwrite it.
    const int error = errno;
    (void)calls.unlinkat(folder, name, 0);
    errno = error;
    return false;
}

bool syncFolder(SystemCalls& calls, int folder) { return calls.fsync(folder) == 0; }

bool renameDurably(SystemCalls& calls, int folder, const char* from, const char* to) {
    return calls.renameat(folder, from, folder, to) == 0 && syncFolder(calls, folder);
}

std::optional<std::string> pathOfDescriptor(SystemCalls& calls, int fd) {
    char text[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = calls.readlinkat(AT_FDCWD, self.c_str(), text, sizeof text);
    // readlinkat cuts a long path silently, so a full 4096 bytes may be a shortened one and 4095
    // is the longest accepted. Pipes and sockets read as text without a leading slash.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text || text[0] != '/') return std::nullopt;
    std::string path(text, static_cast<std::size_t>(n));
    if (path.ends_with(" (deleted)")) return std::nullopt;
    return path;
}

std::optional<std::uint64_t> readWholeFile(SystemCalls& calls, int fd,
                                           const std::function<void(std::string_view)>& feed) {
    const auto buffer = std::make_unique<char[]>(kChunk);
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t n = calls.pread(fd, buffer.get(), kChunk, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return offset;
        // The view points into the buffer that the next pread overwrites, so feed must copy what
        // it wants to keep.
        if (feed) feed({buffer.get(), static_cast<std::size_t>(n)});
        offset += static_cast<std::uint64_t>(n);
    }
}

std::optional<CopiedBytes> copyFileContent(SystemCalls& calls, int from, int to) {
    struct stat st {};
    if (calls.fstat(from, &st) != 0) return std::nullopt;
    // A clone shares the blocks: no bytes move and no room is taken.
    if (calls.cloneFile(to, from) == 0)
        return CopiedBytes{static_cast<std::uint64_t>(st.st_size), CopyKind::Cloned};
    if (!notThisWay(errno)) return std::nullopt;
    std::uint64_t copied = 0;
    bool ranged = true;
    while (ranged) {
        loff_t in = static_cast<loff_t>(copied);
        loff_t out = static_cast<loff_t>(copied);
        // A step at a time, each one's disk writes started at once: the
        // fsync that follows finds little left (a tenth less in all on ext4).
        const ssize_t n = calls.copyFileRange(from, &in, to, &out, kWritebackStep);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Falling back is allowed only before the first byte: ENOSYS at offset 0 leads to
            // pread and pwrite, while the same error after a finished step ends the copy.
            if (copied != 0 || !notThisWay(errno)) return std::nullopt;
            ranged = false;  // none copied yet: read and write instead
            break;
        }
        if (n == 0) return CopiedBytes{copied, CopyKind::Ranged};
        copied += static_cast<std::uint64_t>(n);
        startWriteback(to, copied, static_cast<std::size_t>(n));
    }
    const auto buffer = std::make_unique<char[]>(kChunk);
    copied = 0;
    for (;;) {
        const ssize_t n = calls.pread(from, buffer.get(), kChunk, static_cast<off_t>(copied));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return CopiedBytes{copied, CopyKind::ReadWrite};
        const std::string_view piece(buffer.get(), static_cast<std::size_t>(n));
        // A short pwrite is continued: with 300000 of 1048576 bytes taken, 748576 remain and go to
        // offset 300000. Once the piece is empty, copied is also where the next pread starts.
        for (std::string_view rest = piece; !rest.empty();) {
            const ssize_t w = calls.pwrite(to, rest.data(), rest.size(), static_cast<off_t>(copied));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = EIO;
                return std::nullopt;
            }
            rest.remove_prefix(static_cast<std::size_t>(w));
            copied += static_cast<std::uint64_t>(w);
            startWriteback(to, copied, static_cast<std::size_t>(w));
        }
    }
}

}  // namespace vorlix
