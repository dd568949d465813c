// SPDX-License-Identifier: MIT
#include "platform/posix_file_system.h"

#include <bit>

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
    bool appendLines(std::string& text, std::vector<std::size_t>& ends, std::size_t maxLines,
                     std::size_t maxBytes) override;
    bool failed() const noexcept override { return failed_; }
    FileIdentity identity() const noexcept override { return identityOf(opened_); }
    std::uint64_t size() const noexcept override {
        return opened_.st_size > 0 ? static_cast<std::uint64_t>(opened_.st_size) : 0;
    }
    std::string fileStart(std::size_t bytes) override;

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

// The first LF in [p, end), or end: eight bytes at a time, so that a short
// line costs a few operations instead of a call. A byte is LF where
// (w ^ 0x0A…) has a zero byte; the lowest flagged byte is always a true one.
const char* findLineFeed(const char* p, const char* end) noexcept {
    constexpr std::uint64_t kOnes = 0x0101'0101'0101'0101ull;
    constexpr std::uint64_t kHighs = 0x8080'8080'8080'8080ull;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
        const std::uint64_t x = word ^ (kOnes * '\n');
        const std::uint64_t found = (x - kOnes) & ~x & kHighs;
        if (found != 0) return p + (std::countr_zero(found) >> 3);
    }
    for (; p != end; ++p)
        if (*p == '\n') return p;
    return end;
}

bool PosixInputFile::appendLines(std::string& text, std::vector<std::size_t>& ends, std::size_t maxLines,
                                 std::size_t maxBytes) {
    // A line may run over several reads: its first bytes are in `text` already.
    std::size_t lineStart = text.size();
    // Limits are looked at between lines only: a line once begun is taken whole.
    while (text.size() != lineStart || (ends.size() < maxLines && text.size() < maxBytes)) {
        if (begin_ == end_ && (eof_ || failed_ || !fill())) {
            if (failed_ || text.size() == lineStart) {
                text.resize(lineStart);  // a line cut short by a read error is not given
                return false;
            }
            // The last line, without its LF.
            ends.push_back(text.size());
            text.push_back('\n');
            ++lineNumber_;
            return false;
        }
        const char* const start = buffer_.get() + begin_;
        const char* const stop = buffer_.get() + end_;
        const char* p = start;
        std::size_t at = text.size();  // where p's byte goes in `text`
        do {
            const char* lf = findLineFeed(p, stop);
            if (lf == stop) break;
            at += static_cast<std::size_t>(lf - p);
            ends.push_back(at++);
            ++lineNumber_;
            p = lf + 1;
        } while (ends.size() < maxLines && at < maxBytes);
        if (p == start) p = stop;  // no LF in what is left of this read: the line goes on in the next
        // The whole lines of this read, with their LFs, in one append.
        text.append(start, static_cast<std::size_t>(p - start));
        begin_ += static_cast<std::size_t>(p - start);
        if (!ends.empty() && ends.back() + 1 == text.size()) lineStart = text.size();
    }
    return true;
}

std::string PosixInputFile::fileStart(std::size_t bytes) {
    std::string start(bytes, '\0');
    std::size_t got = 0;
    while (got < bytes) {
        // pread: the offset of the line reading stays where it is.
        const ssize_t n = ::pread(fd_, start.data() + got, bytes - got, static_cast<off_t>(got));
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    start.resize(got);
    return start;
}

}  // namespace

PathKind PosixFileSystem::probe(const std::string& path, int* error) const {
    struct stat st {};
    if (path.empty()) {
        if (error != nullptr) *error = ENOENT;
        return PathKind::Missing;
    }
    if (::stat(path.c_str(), &st) != 0) {
        if (error != nullptr) *error = errno;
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

OpenedInput PosixFileSystem::openForReading(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not hang waiting for a writer.
    const int fd = calls_.openat(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) return {nullptr, errno};
    struct stat st {};
    if (calls_.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        calls_.close(fd);
        return {nullptr, S_ISDIR(st.st_mode) ? EISDIR : 0};
    }
    return {std::make_unique<PosixInputFile>(calls_, fd, st), 0};
}

void PosixFileSystem::createDirectory(const std::string& path) { (void)::mkdir(path.c_str(), 0777); }

OpenedOutput PosixFileSystem::openReplacement(const std::string& target) {
    std::unique_ptr<OutputFile> file = ReplacementFile::open(target, calls_);
    const int error = file ? 0 : errno;
    return {std::move(file), error};
}

namespace {

// A folder held by its descriptor, reached under `path`.
class PosixHeldFolder final : public HeldFolder {
public:
    PosixHeldFolder(SystemCalls& calls, int fd, std::string path) noexcept
        : calls_(calls), fd_(fd), path_(std::move(path)) {}
    ~PosixHeldFolder() override { calls_.close(fd_); }
    PosixHeldFolder(const PosixHeldFolder&) = delete;
    PosixHeldFolder& operator=(const PosixHeldFolder&) = delete;

    FolderEntry entry(const std::string& name) override {
        FolderEntry found;
        struct stat st {};
        if (calls_.fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            found.error = errno == ENOENT ? 0 : errno;
            return found;
        }
        found.kind = S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
        found.identity = identityOf(st);
        found.named = found.identity;
        found.size = static_cast<std::uint64_t>(st.st_size);
        found.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (S_ISLNK(st.st_mode)) {
            found.named.reset();
            if (calls_.fstatat(fd_, name.c_str(), &st, 0) == 0) found.named = identityOf(st);
        }
        return found;
    }
    bool readable(const std::string& name) override {
        // Opened, not faccessat: a file system's own rules (an ACL, FUSE) and a FIFO answer as a read would.
        const int fd = calls_.openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0);
        if (fd < 0) return false;
        struct stat st {};
        const bool file = calls_.fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
        calls_.close(fd);
        return file;
    }
    int replacementRefusal(const std::string& name) override {
        return vorlix::replacementRefusal(calls_, fd_, name.c_str());
    }
    OpenedOutput openReplacement(const std::string& name, ReplacedFileKeeper* keeper) override {
        std::unique_ptr<OutputFile> file = ReplacementFile::open(fd_, name, calls_, keeper);
        const int error = file ? 0 : errno;
        return {std::move(file), error};
    }
    const std::string& realPath() const noexcept override { return path_; }

private:
    SystemCalls& calls_;
    int fd_;
    std::string path_;
};

// Opens a folder for all it is needed for; one that may be entered but not
// listed is held all the same.
int openFolder(SystemCalls& calls, int at, const char* path, int flags) {
    const int fd = calls.openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags, 0);
    if (fd >= 0 || errno != EACCES) return fd;
    return calls.openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC | flags, 0);
}

// Where a relocating link leads, as the system names it now.
std::string realPathOf(int fd, const std::string& fallback) {
    char text[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), text, sizeof text);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text || text[0] != '/') return fallback;
    return std::string(text, static_cast<std::size_t>(n));
}

struct Step {
    int fd = -1;
    int error = 0;
    FolderRefusal refusal = FolderRefusal::None;
    bool followedLink = false;
    std::string linkTarget;
};

// One step down from `parent`, creating it when `create`. A link there is
// read from the link itself (held by O_PATH), so the owner checked is the
// owner of the text followed, whatever is renamed meanwhile.
Step openStep(SystemCalls& calls, int parent, const std::string& name, bool create, uid_t baseOwner) {
    Step step;
    for (int attempt = 0; attempt < 8; ++attempt) {
        step.fd = openFolder(calls, parent, name.c_str(), O_NOFOLLOW);
        if (step.fd >= 0) return step;
        step.error = errno;
        if (step.error == ENOENT && create) {
            // EEXIST: made meanwhile by someone else, which is as good.
            if (calls.mkdirat(parent, name.c_str(), 0777) == 0 || errno == EEXIST) continue;
            step.error = errno;  // the error of the step that failed, not of the open after it
            return step;
        }
        if (step.error != ELOOP && step.error != ENOTDIR) return step;
        const int link = calls.openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        if (link < 0) {
            step.error = errno;
            if (step.error == ENOENT) continue;  // gone meanwhile
            return step;
        }
        struct stat st {};
        if (calls.fstat(link, &st) != 0 || !S_ISLNK(st.st_mode)) {
            const bool folder = S_ISDIR(st.st_mode);
            calls.close(link);
            if (folder) continue;  // a folder again: open it as one
            step.error = ENOTDIR;
            return step;
        }
        const uid_t owner = st.st_uid;
        if (owner != ::geteuid() && owner != 0 && owner != baseOwner) {
            calls.close(link);
            step.error = EPERM;
            step.refusal = FolderRefusal::ForeignLink;
            return step;
        }
        char text[4096];
        const ssize_t n = calls.readlinkat(link, "", text, sizeof text);
        calls.close(link);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) {
            step.error = n < 0 ? errno : ENAMETOOLONG;
            return step;
        }
        step.linkTarget.assign(text, static_cast<std::size_t>(n));
        // Links further on are the business of the one who made this one.
        step.fd =
            openFolder(calls, step.linkTarget.front() == '/' ? AT_FDCWD : parent, step.linkTarget.c_str(), 0);
        step.error = step.fd >= 0 ? 0 : errno;
        step.followedLink = step.fd >= 0;
        return step;
    }
    return step;
}

}  // namespace

FolderHold PosixFileSystem::holdFolder(const std::string& base, const std::vector<std::string>& steps,
                                       std::size_t createFrom) {
    FolderHold hold;
    if (base.empty()) {
        hold.error = ENOENT;
        return hold;
    }
    // The shared folder itself is taken as the user named it, links and all.
    int fd = openFolder(calls_, AT_FDCWD, base.c_str(), 0);
    struct stat st {};
    if (fd < 0 || calls_.fstat(fd, &st) != 0) {
        hold.error = errno;
        if (fd >= 0) calls_.close(fd);
        return hold;
    }
    const uid_t baseOwner = st.st_uid;
    std::string path = base;
    bool relocated = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step step = openStep(calls_, fd, steps[i], i >= createFrom, baseOwner);
        if (step.fd < 0) {
            calls_.close(fd);
            hold.error = step.error;
            hold.refusal = step.refusal;
            return hold;
        }
        if (step.followedLink) {
            relocated = true;
            path = step.linkTarget.front() == '/' ? step.linkTarget : path + "/" + step.linkTarget;
        } else {
            path += "/" + steps[i];
        }
        calls_.close(fd);
        fd = step.fd;
    }
    if (relocated) path = realPathOf(fd, path);
    try {
        hold.folder = std::make_unique<PosixHeldFolder>(calls_, fd, std::move(path));
    } catch (...) {
        calls_.close(fd);
        throw;
    }
    return hold;
}

}  // namespace vorlix
