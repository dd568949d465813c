// SPDX-License-Identifier: MIT
#include "platform/state_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorlix {
namespace {

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// The home folder: HOME, else the password database.
std::optional<std::string> homeFolder() {
    if (const char* home = std::getenv("HOME"); absolute(home)) return std::string(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        !absolute(found->pw_dir))
        return std::nullopt;
    return std::string(found->pw_dir);
}

// mkdir -p with 0700 for every folder it makes, as the base-directory rules ask.
bool makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// An open folder, closed with the object.
class Folder {
public:
    explicit Folder(int fd) noexcept : fd_(fd) {}
    Folder(Folder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Folder& operator=(Folder&&) = delete;
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const noexcept { return fd_; }

private:
    int fd_;
};

// The folder `name` inside `parent`, made when missing: opened without
// following a link and checked through that descriptor, so that what is
// checked is what is used. Closed (-1) when it is not the user's own.
Folder ownPrivateFolder(const Folder& parent, const std::string& name) {
    if (::mkdirat(parent.fd(), name.c_str(), 0700) != 0 && errno != EEXIST) return Folder(-1);
    Folder folder(::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd() < 0) return folder;
    struct stat st {};
    if (::fstat(folder.fd(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return Folder(-1);
    if ((st.st_mode & 077) != 0 && ::fchmod(folder.fd(), 0700) != 0) return Folder(-1);
    return folder;
}

bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> stateFolder(std::string_view sub) {
    if (!sub.empty() && !plainName(sub)) return std::nullopt;
    std::string base;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); absolute(xdg)) {
        base = xdg;
    } else {
        const std::optional<std::string> home = homeFolder();
        if (!home) return std::nullopt;
        base = *home + "/.local/state";
    }
    // Not the temporary folder: any user can make /tmp/vorlix-<uid> first.
    if (!makeFolders(base)) return std::nullopt;
    const Folder parent(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.fd() < 0) return std::nullopt;
    const Folder own = ownPrivateFolder(parent, "vorlix");
    if (own.fd() < 0) return std::nullopt;
    std::string path = base + "/vorlix";
    if (sub.empty()) return path;
    const Folder inner = ownPrivateFolder(own, std::string(sub));
    if (inner.fd() < 0) return std::nullopt;
    return path + "/" + std::string(sub);
}

}  // namespace vorlix
