// SPDX-License-Identifier: MIT
// The parts of a replacement that carry what the old file had (its mode by
// the folder's rules, its extended attributes) and clean what killed runs left.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/replacement_file.h"
#include "platform/temporary_names.h"

namespace vorlix {
namespace temporary_names {

// ".vorlix-XXXXXX.tmp": short whatever the destination's name, and plainly
// this program's when a killed run leaves one behind.
constexpr std::string_view kTemporaryPrefix = ".vorlix-";
constexpr std::string_view kTemporarySuffix = ".tmp";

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
    std::string name(kTemporaryPrefix);
    for (unsigned char byte : random) name += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return name + std::string(kTemporarySuffix);
}

bool isTemporaryName(std::string_view name) noexcept {
    return name.size() == kTemporaryPrefix.size() + 6 + kTemporarySuffix.size() &&
           name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix);
}

}  // namespace temporary_names

namespace {

using namespace temporary_names;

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

using namespace temporary_names;

mode_t ReplacementFile::newFileMode() {
    // The named temporary stays private while it is written; before the
    // rename it gets the mode a file made here with 0666 gets, which a probe
    // shows: the kernel applies the umask or the default ACL, no /proc needed.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = temporaryName();
        const int probe =
            calls_.openat(folder_, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (probe < 0) {
            if (errno == EEXIST) continue;
            return 0;
        }
        struct stat st {};
        const bool known = calls_.fstat(probe, &st) == 0;
        (void)calls_.unlinkat(folder_, name.c_str(), 0);
        calls_.close(probe);
        return known ? (st.st_mode & 0777) | S_IFREG : 0;
    }
    return 0;
}

void ReplacementFile::removeLeftovers() noexcept {
    const int listing = calls_.openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        calls_.close(listing);
        return;
    }
    std::vector<std::string> names;
    try {
        while (const dirent* entry = ::readdir(dir))
            if (isTemporaryName(entry->d_name)) names.emplace_back(entry->d_name);
    } catch (...) {
        names.clear();  // no memory for the list: the leftovers wait for another run
    }
    ::closedir(dir);
    const uid_t user = ::geteuid();
    for (const std::string& name : names) {
        struct stat named {};
        if (calls_.fstatat(folder_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode) || named.st_uid != user)
            continue;
        const int fd =
            calls_.openat(folder_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd < 0) continue;
        struct stat opened {};
        // Nobody holds it: the run that made it ended without removing it.
        if (calls_.fstat(fd, &opened) == 0 && sameFile(opened, named) &&
            calls_.flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            calls_.fstatat(folder_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(opened, named))
            (void)calls_.unlinkat(folder_, name.c_str(), 0);
        calls_.close(fd);
    }
}

void ReplacementFile::copyExtendedAttributes(const struct stat& old, bool ownFile) {
    // Read from the very file that was checked, not from whatever its name holds by now.
    const int from = calls_.openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (from < 0) return;
    struct stat opened {};
    if (calls_.fstat(from, &opened) != 0 || !sameFile(opened, old)) {
        calls_.close(from);
        return;
    }
    const std::vector<char> names =
        sizedValue([&](char* data, std::size_t size) { return calls_.flistxattr(from, data, size); });
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const std::size_t length = ::strnlen(name, names.size() - at);
        at += length + 1;
        const std::string_view key(name, length);
        // The ACL holds the permission bits too, so it follows the same rule.
        if (!key.starts_with("user.") && !(ownFile && key == "system.posix_acl_access")) continue;
        const std::string keyText(key);
        const std::vector<char> value = sizedValue([&](void* data, std::size_t size) {
            return calls_.fgetxattr(from, keyText.c_str(), data, size);
        });
        // The file system may take no such attribute: no reason to refuse the file.
        if (!value.empty()) (void)calls_.fsetxattr(fd_, keyText.c_str(), value.data(), value.size(), 0);
    }
    calls_.close(from);
}

}  // namespace vorlix
