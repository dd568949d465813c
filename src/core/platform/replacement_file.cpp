// SPDX-License-Identifier: MIT
#include "platform/replacement_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/writeback.h"

namespace vorlix {
namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t defaultFileMode() noexcept {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

void syncFolder(const std::string& folder) noexcept {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

std::unique_ptr<ReplacementFile> ReplacementFile::open(const std::string& requested, SystemCalls& calls) {
    std::string target = requested;
    struct stat st {};
    mode_t mode = defaultFileMode();
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Writing through a link replaces the file it names, not the link.
        char resolved[PATH_MAX];
        if (::realpath(target.c_str(), resolved) != nullptr) target = resolved;
    }
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return nullptr;
        }
        // Opening for writing answers the same question the old truncating open did.
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (probe < 0) return nullptr;
        ::close(probe);
        mode = st.st_mode & 07777;
    }

    const std::string folder = folderOf(target);
    const std::string pattern = folder + "/." + fileNameOf(target) + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::string temp(buf.data());
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<ReplacementFile>(
        new ReplacementFile(calls, fd, std::move(target), std::move(temp)));
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::fail() noexcept {
    if (ok_) error_ = errno;
    ok_ = false;
}

void ReplacementFile::discard() noexcept {
    if (done_) return;
    done_ = true;
    calls_.close(fd_);
    calls_.unlink(temp_.c_str());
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
    if (ok_) startWriteback(fd_, size);
    return ok_;
}

bool ReplacementFile::commit() {
    if (done_) return false;
    if (ok_ && calls_.fsync(fd_) != 0) fail();
    if (calls_.close(fd_) != 0) fail();
    done_ = true;
    if (ok_ && calls_.rename(temp_.c_str(), target_.c_str()) == 0) {
        syncFolder(folderOf(target_));
        return true;
    }
    if (ok_) fail();
    calls_.unlink(temp_.c_str());
    return false;
}

}  // namespace vorlix
