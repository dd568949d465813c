// SPDX-License-Identifier: MIT
#include "platform/posix_file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/replacement_file.h"

namespace vorlix {
namespace {

FileIdentity identityOf(const struct stat& st) noexcept {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool sameTime(const timespec& a, const timespec& b) noexcept {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The lines of an open file, read in large pieces. A file that someone changes
// while it is read (truncated, rewritten, grown) is a failed read: its end
// would hold a mix of two versions.
class PosixInputFile final : public InputFile {
public:
    PosixInputFile(SystemCalls& calls, int fd, const struct stat& opened) noexcept
        : calls_(calls), fd_(fd), opened_(opened) {}
    ~PosixInputFile() override { calls_.close(fd_); }
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    bool nextLine(std::string& line) override;
    bool failed() const noexcept override { return failed_; }
    FileIdentity identity() const noexcept override { return identityOf(opened_); }

private:
    bool fill();
    bool unchangedSinceOpened();

    static constexpr std::size_t kBufferSize = 1 << 16;
    SystemCalls& calls_;
    int fd_;
    struct stat opened_;
    std::uint64_t bytesRead_ = 0;
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kBufferSize);
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

bool PosixInputFile::fill() {
    for (;;) {
        const ssize_t n = calls_.read(fd_, buffer_.get(), kBufferSize);
        if (n > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
            bytesRead_ += end_;
            return true;
        }
        if (n == 0) {
            eof_ = true;
            failed_ = !unchangedSinceOpened();
            return false;
        }
        if (errno == EINTR) continue;
        failed_ = true;
        return false;
    }
}

bool PosixInputFile::unchangedSinceOpened() {
    struct stat now {};
    if (calls_.fstat(fd_, &now) != 0) return false;
    // More bytes than the size said are no change: some files do not know their size.
    return now.st_size == opened_.st_size && sameTime(now.st_mtim, opened_.st_mtim) &&
           sameTime(now.st_ctim, opened_.st_ctim) &&
           bytesRead_ >= static_cast<std::uint64_t>(opened_.st_size);
}

bool PosixInputFile::nextLine(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (begin_ == end_) {
            if (eof_ || failed_ || !fill()) break;
        }
        const char* start = buffer_.get() + begin_;
        const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
        if (lf != nullptr) {
            line.append(start, static_cast<std::size_t>(lf - start));
            begin_ += static_cast<std::size_t>(lf - start) + 1;
            ++lineNumber_;
            return true;
        }
        line.append(start, end_ - begin_);
        begin_ = end_;
        any = true;
    }
    if (failed_ || !any) return false;
    ++lineNumber_;
    return true;
}

}  // namespace

PathKind PosixFileSystem::probe(const std::string& path) const {
    struct stat st {};
    if (path.empty()) {
        lastError_ = ENOENT;
        return PathKind::Missing;
    }
    if (::stat(path.c_str(), &st) != 0) {
        lastError_ = errno;
        // A link that leads nowhere is still an entry of its folder, as a
        // folder listing shows it: a destination that is one is asked about
        // before it is replaced.
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return PathKind::File;
        return PathKind::Missing;
    }
    return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
}

bool PosixFileSystem::isReadableFile(const std::string& path) const {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return ok;
}

std::optional<FileIdentity> PosixFileSystem::identity(const std::string& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return identityOf(st);
}

std::unique_ptr<InputFile> PosixFileSystem::openForReading(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not hang waiting for a writer.
    const int fd = calls_.openat(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) {
        lastError_ = errno;
        return nullptr;
    }
    struct stat st {};
    if (calls_.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        lastError_ = S_ISDIR(st.st_mode) ? EISDIR : 0;
        calls_.close(fd);
        return nullptr;
    }
    return std::make_unique<PosixInputFile>(calls_, fd, st);
}

void PosixFileSystem::createDirectory(const std::string& path) { (void)::mkdir(path.c_str(), 0777); }

std::unique_ptr<OutputFile> PosixFileSystem::openReplacement(const std::string& target) {
    std::unique_ptr<OutputFile> file = ReplacementFile::open(target, calls_);
    if (!file) lastError_ = errno;
    return file;
}

}  // namespace vorlix
