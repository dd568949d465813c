// SPDX-License-Identifier: MIT
#include "platform/replacement_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/writeback.h"

namespace vorlix {
namespace {

constexpr int kNameAttempts = 100;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The umask, read without setting it: umask(2) would change it for a moment
// for every thread of the process.
mode_t processUmask() noexcept {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[4096];
        std::size_t size = 0;
        for (ssize_t n;
             size < sizeof text - 1 && (n = ::read(fd, text + size, sizeof text - 1 - size)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            size += static_cast<std::size_t>(n);
        }
        ::close(fd);
        text[size] = '\0';
        // "Umask:\t0022"
        if (const char* line = std::strstr(text, "\nUmask:")) {
            mode_t mask = 0;
            const char* p = line + 7;
            while (*p == ' ' || *p == '\t') ++p;
            const char* digits = p;
            for (; *p >= '0' && *p <= '7'; ++p)
                mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(*p - '0'));
            if (p != digits) return mask & 0777;
        }
    }
    // Without /proc: the usual default, which keeps the file from being
    // written by others.
    return 022;
}

// ".vorlix-XXXXXX.tmp": short whatever the destination's name, and plainly
// this program's when a killed run leaves one behind.
std::string temporaryName() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static std::atomic<std::uint64_t> counter{0};
        std::uint64_t x =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<std::uint64_t>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ull);
        for (unsigned char& byte : random) {
            x ^= x >> 31;
            x *= 0xBF58476D1CE4E5B9ull;
            byte = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string name = ".vorlix-";
    for (unsigned char byte : random) name += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return name + ".tmp";
}

// Errors by which a folder says it makes no unnamed files: the file system
// cannot (EOPNOTSUPP), or the kernel predates O_TMPFILE (EISDIR, EINVAL).
bool unnamedRefused(int error) noexcept { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The value of a list or an attribute, asked for its size first; empty when
// there is none or it cannot be read.
template <typename Get>
std::vector<char> sizedValue(Get get) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size <= 0) return {};
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return {};  // ERANGE: it grew meanwhile
    }
    return {};
}

}  // namespace

std::unique_ptr<ReplacementFile> ReplacementFile::open(const std::string& target, SystemCalls& calls) {
    std::string name = fileNameOf(target);
    if (name.empty()) {
        errno = EISDIR;
        return nullptr;
    }
    const std::string folderPath = folderOf(target);
    // Links on the way to the folder are followed: administrators relocate folders.
    bool syncable = true;
    int folder = calls.openat(AT_FDCWD, folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder < 0 && errno == EACCES) {
        // A folder that may be written but not listed can still take the file.
        folder = calls.openat(AT_FDCWD, folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        syncable = false;
    }
    if (folder < 0) return nullptr;
    std::unique_ptr<ReplacementFile> file(new ReplacementFile(calls, folder, syncable, std::move(name)));
    if (!file->prepare(target)) {
        const int error = errno;
        file.reset();
        errno = error;
        return nullptr;
    }
    return file;
}

bool ReplacementFile::prepare(const std::string& target) {
    struct stat old {};
    const bool exists = calls_.fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return false;
    // A symbolic link is replaced like a missing file: what it names is none
    // of this registration's business, not even its permissions.
    const bool oldFile = exists && S_ISREG(old.st_mode);
    if (exists && !S_ISLNK(old.st_mode)) {
        if (!oldFile) {
            errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        // A file protected from writing stays protected, though the folder would allow its replacement.
        if (::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0) return false;
    }

    if (!createUnnamed() && !(unnamedRefused(errno) && createNamed())) return false;

    const bool ownFile = oldFile && old.st_uid == ::geteuid();
    mode_t mode = static_cast<mode_t>(0666 & ~processUmask());
    if (ownFile) mode = old.st_mode & 0777;
    if (oldFile && calls_.fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
        return false;
    if (calls_.fchmod(fd_, mode) != 0) return false;
    if (oldFile) copyExtendedAttributes(target, ownFile);
    return true;
}

bool ReplacementFile::createUnnamed() {
    fd_ = calls_.openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    // It is named at the commit through /proc; without /proc it never could be.
    if (::access(("/proc/self/fd/" + std::to_string(fd_)).c_str(), F_OK) != 0) {
        calls_.close(fd_);
        fd_ = -1;
        errno = EOPNOTSUPP;
        return false;
    }
    return true;
}

bool ReplacementFile::createNamed() {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = temporaryName();
        // Made and held as one step: a signal in between would leave it behind.
        const CleanupSignalsDeferred deferred;
        fd_ =
            calls_.openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temp_ = std::move(name);
            struct stat st {};
            if (::fstat(fd_, &st) == 0) live_.hold(folder_, temp_.c_str(), st.st_dev, st.st_ino);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void ReplacementFile::nameUnnamed() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail();
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = temporaryName();
        // Held before it exists: the cleanup removes the name only while it is this file's.
        live_.hold(folder_, name.c_str(), st.st_dev, st.st_ino);
        if (calls_.linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = std::move(name);
            return;
        }
        if (errno != EEXIST) break;
    }
    live_.release();
    fail();
}

void ReplacementFile::copyExtendedAttributes(const std::string& from, bool ownFile) {
    const std::vector<char> names =
        sizedValue([&](char* data, std::size_t size) { return calls_.llistxattr(from.c_str(), data, size); });
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const std::size_t length = ::strnlen(name, names.size() - at);
        at += length + 1;
        const std::string_view key(name, length);
        // The ACL holds the permission bits too, so it follows the same rule.
        if (!key.starts_with("user.") && !(ownFile && key == "system.posix_acl_access")) continue;
        const std::string keyText(key);
        const std::vector<char> value = sizedValue([&](void* data, std::size_t size) {
            return calls_.lgetxattr(from.c_str(), keyText.c_str(), data, size);
        });
        // The file system may take no such attribute: no reason to refuse the file.
        if (!value.empty()) (void)calls_.fsetxattr(fd_, keyText.c_str(), value.data(), value.size(), 0);
    }
}

ReplacementFile::~ReplacementFile() {
    discard();
    closeFolder();
}

void ReplacementFile::fail() noexcept {
    if (ok_) error_ = errno;
    ok_ = false;
}

void ReplacementFile::discard() noexcept {
    if (done_) return;
    done_ = true;
    (void)sync_.finish();
    if (fd_ >= 0) calls_.close(fd_);
    fd_ = -1;
    if (!temp_.empty()) calls_.unlinkat(folder_, temp_.c_str(), 0);
    live_.release();
}

void ReplacementFile::closeFolder() noexcept {
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
}

bool ReplacementFile::write(std::string_view bytes) {
    const std::size_t size = bytes.size();
    while (ok_ && !bytes.empty()) {
        const ssize_t n = calls_.write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
        } else {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    if (ok_) {
        startWriteback(fd_, size);
        sync_.written(fd_, size);
    }
    return ok_;
}

bool ReplacementFile::commit() {
    if (done_) return false;
    if (const int error = sync_.finish(); error != 0 && ok_) {
        errno = error;
        fail();
    }
    if (ok_ && calls_.fsync(fd_) != 0) fail();
    if (ok_ && temp_.empty()) nameUnnamed();
    if (calls_.close(fd_) != 0) fail();
    fd_ = -1;
    if (ok_ && calls_.renameat(folder_, temp_.c_str(), folder_, name_.c_str()) == 0) {
        done_ = true;
        live_.release();
        temp_.clear();
        if (folderSyncable_) (void)::fsync(folder_);
        closeFolder();
        return true;
    }
    if (ok_) fail();
    discard();
    return false;
}

}  // namespace vorlix
