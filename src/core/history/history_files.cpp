// SPDX-License-Identifier: MIT
#include "history/history_files.h"

#include <cerrno>
#include <charconv>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "history/checksum.h"

namespace vorlix::history_files {

// Helper calls the history's store is built on: they open its folders, derive and parse its names,
// read its small files, remove version folders and take its lock. Names found in a folder are
// listed first and then used relative to its descriptor, so the caller keeps that descriptor open
// throughout. Failures come back as return values, often with the reason in errno. Two separate
// flock locks are used: one on the store's lock file, and one on each folder while it is being
// removed.
int openFolder(SystemCalls& calls, int at, const char* name) {
    return calls.openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
}

VersionSeal sealOf(const struct stat& st) noexcept {
    // Seconds are widened to 64 bits before the multiplication. The change time is included
    // because setting a file's modification time back still moves it.
    return {static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

std::string destinationFolder(const std::string& destination) {
    Checksum64 hash;
    hash.update(destination);
    char hex[17] = {};
    const auto end = std::to_chars(hex, hex + 16, hash.value(), 16).ptr;
    // to_chars writes no leading zeros, so a hash of 0xab gives "ab" and 14 zeros go in front.
    // Every folder name thus has 16 characters.
    return std::string(static_cast<std::size_t>(16 - (end - hex)), '0') + std::string(hex, end);
}

std::vector<std::string> entries(SystemCalls& calls, int folder, char prefix) {
    std::vector<std::string> names;
    // closedir also closes the descriptor given to fdopendir, so the caller's must not be handed
    // over. Opening "." anew, unlike dup, also gives the listing its own read position.
    const int copy = calls.openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (copy < 0) return names;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        calls.close(copy);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.size() > 2 && name[0] == prefix && name[1] == '-') names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

std::optional<std::string> readOwnFile(SystemCalls& calls, int at, const std::string& name,
                                       std::size_t limit) {
    UniqueFd fd(calls.openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0), calls);
    if (!fd) return std::nullopt;
    struct stat st {};
    if (calls.fstat(fd.get(), &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        // The calls before this succeeded and set no errno, so the caller's reason is set here.
        errno = EINVAL;
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = calls.read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after appending: a file of exactly `limit` bytes is still returned.
        if (text.size() > limit) {
            errno = EFBIG;  // no file of the store is that long
            return std::nullopt;
        }
    }
}

bool removeVersionFolder(SystemCalls& calls, int parent, const std::string& name) {
    UniqueFd folder(openFolder(calls, parent, name.c_str()), calls);
    // A folder already gone counts as removed.
    if (!folder) return errno == ENOENT;
    if (calls.flock(folder.get(), LOCK_EX | LOCK_NB) != 0) return false;
    (void)calls.unlinkat(folder.get(), kRecord, 0);
    (void)calls.unlinkat(folder.get(), kRecordNew, 0);
    (void)calls.unlinkat(folder.get(), kWritten, 0);
    (void)calls.unlinkat(folder.get(), kData, 0);
    // The results above can be ignored: any file left behind makes this call fail, since only an
    // empty folder can be removed.
    return calls.unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

void removeLeftovers(SystemCalls& calls, int folder) {
    // The names are collected before the first removal, so the folder does not change while it is
    // read. One that cannot be removed is passed over.
    for (const auto& name : entries(calls, folder, 't')) (void)removeVersionFolder(calls, folder, name);
}

std::uint64_t liveBuildingBytes(SystemCalls& calls, int folder) {
    std::uint64_t bytes = 0;
    for (const auto& name : entries(calls, folder, 't')) {
        struct stat st {};
        if (calls.fstatat(folder, (name + "/" + kData).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            bytes += static_cast<std::uint64_t>(st.st_size);
    }
    return bytes;
}

std::uint64_t sequenceOfName(std::string_view name) {
    // 22 is "v-" and twenty digits. Twenty digits can exceed 64 bits; from_chars then reports an
    // error and the result is 0.
    if (name.size() != 22 || !name.starts_with("v-")) return 0;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(name.data() + 2, name.data() + name.size(), value);
    return ec == std::errc{} && end == name.data() + name.size() ? value : 0;
}

std::string nameOfSequence(std::uint64_t sequence) {
    std::string digits = std::to_string(sequence);
    // The largest 64-bit number has twenty digits, so the padding count cannot go below zero. With
    // equal widths, names sort as their numbers do.
    return "v-" + std::string(20 - digits.size(), '0') + digits;
}

StoreLock::StoreLock(SystemCalls& calls, int root, bool create) noexcept
    : fd_(calls.openat(root, kLock, O_RDWR | (create ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                       0600),
          calls) {
    struct stat st {};
    // A lock file that is not a plain file of the user's own is no lock: going on unlocked is safer than a
    // hang.
    if (fd_ && (calls.fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()))
        fd_.reset();
    if (fd_) {
        // A signal can interrupt the wait for another holder; the lock is then asked for again.
        while (calls.flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {}
    }
}

}  // namespace vorlix::history_files
