// SPDX-License-Identifier: MIT
#include "platform/replacement_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/durable_file.h"
#include "platform/temporary_names.h"
#include "platform/writeback.h"

namespace vorlix {
namespace {

using namespace temporary_names;

std::string selfLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Errors by which a folder says it makes no unnamed files: the file system
// cannot (EOPNOTSUPP), or the kernel predates O_TMPFILE (EISDIR, EINVAL).
bool unnamedRefused(int error) noexcept { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace

int replacementRefusal(SystemCalls& calls, int folder, const char* name, struct stat* old) {
    struct stat st {};
    if (calls.fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return errno;
        st = {};
    } else if (!S_ISLNK(st.st_mode)) {
        // A symbolic link is replaced like a missing file: what it names is
        // none of this registration's business, not even its permissions.
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!S_ISREG(st.st_mode)) return EINVAL;
        // A file protected from writing stays protected, though the folder would allow its replacement.
        if (calls.faccessat(folder, name, W_OK, AT_EACCESS) != 0) return errno;
    }
    if (old != nullptr) *old = st;
    // The new content is made beside it, so the folder must take a new file.
    if (calls.faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

std::unique_ptr<ReplacementFile> ReplacementFile::open(int folder, const std::string& name,
                                                       SystemCalls& calls, ReplacedFileKeeper* keeper) {
    if (name.empty() || name.find('/') != std::string::npos) {
        errno = EISDIR;
        return nullptr;
    }
    const int held = calls.dup(folder);
    if (held < 0) return nullptr;
    // A folder that may be written but not listed (held by O_PATH) still takes the file, but cannot be
    // synced.
    const int flags = ::fcntl(held, F_GETFL);
    const bool syncable = flags >= 0 && (flags & O_PATH) == 0;
    std::unique_ptr<ReplacementFile> file(new ReplacementFile(calls, held, syncable, name, keeper));
    if (!file->prepare()) {
        const int error = errno;
        file.reset();
        errno = error;
        return nullptr;
    }
    return file;
}

std::unique_ptr<ReplacementFile> ReplacementFile::open(const std::string& target, SystemCalls& calls) {
    const std::string name = fileNameOf(target);
    if (name.empty()) {
        errno = EISDIR;
        return nullptr;
    }
    const std::string folderPath = folderOf(target);
    int folder = calls.openat(AT_FDCWD, folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder < 0 && errno == EACCES)
        folder = calls.openat(AT_FDCWD, folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder < 0) return nullptr;
    std::unique_ptr<ReplacementFile> file = open(folder, name, calls);
    const int error = errno;
    calls.close(folder);
    errno = error;
    return file;
}

bool ReplacementFile::prepare() {
    removeLeftovers();
    struct stat old {};
    if (const int refused = replacementRefusal(calls_, folder_, name_.c_str(), &old)) {
        errno = refused;
        return false;
    }
    replaces_ = old.st_mode != 0;
    const bool oldFile = S_ISREG(old.st_mode);
    const bool ownFile = oldFile && old.st_uid == ::geteuid();
    // Made with 0666 and left alone, the file gets what any new file of the
    // folder gets: the umask, or the folder's default ACL, whose mask a
    // narrower mode would narrow for good. The user's own file is made
    // private and given its old mode.
    if (!createUnnamed(ownFile ? 0600 : 0666) && !(unnamedRefused(errno) && createNamed())) return false;
    // Refusals below are no failure: a share may refuse modes, groups or attributes.
    if (oldFile) (void)calls_.fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    if (ownFile) {
        (void)calls_.fchmod(fd_, old.st_mode & 0777);
    } else if (!temp_.empty()) {
        namedMode_ = newFileMode();
    }
    if (oldFile) copyExtendedAttributes(old, ownFile);
    if (keeper_ != nullptr) {
        // The version's record names what is written: the folder held, as the
        // system names it by its descriptor, never its path looked up again.
        if (const auto where = pathOfDescriptor(calls_, folder_))
            keeper_->aim((*where == "/" ? std::string() : *where) + "/" + name_);
        keeping_ = true;
        keeper_->begin(oldFile ? openStanding(&old) : -1);
    }
    return true;
}

int ReplacementFile::openStanding(const struct stat* expected) noexcept {
    const int fd = calls_.openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct stat opened {};
    // Only the very file that was checked, and only a regular one, is put aside.
    if (calls_.fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        (expected != nullptr && !sameFile(opened, *expected))) {
        calls_.close(fd);
        return -1;
    }
    return fd;
}

bool ReplacementFile::lockFolder() noexcept {
    // Anyone who may read the folder can take this lock: one held for long
    // only delays the rename, and after a while the rename goes on unlocked.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (calls_.flock(folder_, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;  // EBADF: held by O_PATH
        ::usleep(20000);
    }
    return false;
}

WrittenFile ReplacementFile::writtenFile() noexcept {
    WrittenFile written;
    struct stat st {};
    if (calls_.fstat(fd_, &st) != 0) return written;
    written.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    written.size = static_cast<std::uint64_t>(st.st_size);
    written.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return written;
}

void ReplacementFile::keepStanding() {
    if (!keeping_ || keptStanding_) return;
    keptStanding_ = true;
    folderLocked_ = lockFolder();
    // What stands there now is what the rename puts aside, whoever put it there.
    int standing = openStanding(nullptr);
    if (standing < 0) {
        // A file there that cannot be read (no permission, no descriptor
        // left) is put aside all the same: the keeper must say it is not kept.
        const int error = errno;
        struct stat st {};
        if (calls_.fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            standing = kStandingUnreadable;
        errno = error;
    }
    try {
        keeper_->beforeRename(standing, writtenFile());
    } catch (...) {
        unlockFolder();
        throw;
    }
}

void ReplacementFile::unlockFolder() noexcept {
    if (!folderLocked_) return;
    folderLocked_ = false;
    const int error = errno;
    (void)calls_.flock(folder_, LOCK_UN);
    errno = error;
}

void ReplacementFile::finishKeeping(bool replaced) noexcept {
    if (!keeping_) return;
    keeping_ = false;
    keeper_->finish(replaced);
}

bool ReplacementFile::createUnnamed(mode_t mode) {
    fd_ = calls_.openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd_ < 0) return false;
    // It is named at the commit through /proc; without /proc it never could be.
    if (::access(selfLink(fd_).c_str(), F_OK) != 0) {
        calls_.close(fd_);
        fd_ = -1;
        errno = EOPNOTSUPP;
        return false;
    }
    // Held before it has a name, so that no cleanup ever takes it for a leftover.
    holdLock(LOCK_EX);
    return true;
}

bool ReplacementFile::createNamed() {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = temporaryName();
        // Made and held as one step: a signal in between would leave it behind.
        const CleanupSignalsDeferred deferred;
        fd_ = calls_.openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            if (errno != EEXIST) return false;
            continue;
        }
        // Another run's cleanup may have caught it before the lock and
        // removed it: then the name is no longer this file's.
        if (!holdLock(LOCK_EX | LOCK_NB) && errno == EWOULDBLOCK) (void)holdLock(LOCK_EX);
        struct stat mine {};
        struct stat named {};
        if (calls_.fstat(fd_, &mine) == 0 &&
            calls_.fstatat(folder_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(mine, named)) {
            temp_ = std::move(name);
            live_.hold(folder_, temp_.c_str(), mine.st_dev, mine.st_ino);
            return true;
        }
        releaseLock();
        calls_.close(fd_);
        fd_ = -1;
    }
    errno = EEXIST;
    return false;
}

bool ReplacementFile::holdLock(int operation) noexcept {
    // On a descriptor of its own, so that the file can be closed (and a close
    // that fails be seen) before the rename while the lock lives on until it.
    if (lock_ < 0) lock_ = calls_.openat(AT_FDCWD, selfLink(fd_).c_str(), O_RDONLY | O_CLOEXEC, 0);
    return calls_.flock(lock_ >= 0 ? lock_ : fd_, operation) == 0;
}

void ReplacementFile::releaseLock() noexcept {
    if (lock_ >= 0) calls_.close(lock_);
    lock_ = -1;
}

bool ReplacementFile::nameUnnamed(const std::string& name) {
    struct stat st {};
    if (calls_.fstat(fd_, &st) != 0) return false;
    // Held before it exists: the cleanup removes the name only while it is this file's.
    live_.hold(folder_, name.c_str(), st.st_dev, st.st_ino);
    if (linkUnnamed(calls_, fd_, folder_, name.c_str())) return true;
    const int error = errno;
    live_.release();
    errno = error;
    return false;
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
    releaseLock();
    live_.release();
    unlockFolder();
    finishKeeping(false);
}

void ReplacementFile::closeFolder() noexcept {
    if (folder_ >= 0) calls_.close(folder_);
    folder_ = -1;
}

bool ReplacementFile::write(std::string_view bytes) {
    const std::size_t size = bytes.size();
    // At the offset it knows: no call to find out where the file ends.
    while (ok_ && !bytes.empty()) {
        const ssize_t n = calls_.pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(written_));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
        } else if (n == 0) {
            errno = EIO;  // a file system that takes nothing and says nothing would loop forever
            fail();
        } else {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            written_ += static_cast<std::uint64_t>(n);
        }
    }
    if (ok_) {
        startWriteback(fd_, written_, size);
        sync_.written(fd_, size);
        preallocate();
    }
    return ok_;
}

void ReplacementFile::preallocate() noexcept {
    // A large file's blocks are allocated ahead of its writes: the file
    // system then reserves no blocks a page at a time, which took a quarter
    // of the time of each write. Small files never get any.
    if (!preallocating_ || written_ < kPreallocateFrom || written_ + kWritebackStep <= allocatedEnd_) return;
    const std::uint64_t from = std::max(written_, allocatedEnd_);
    const int saved = errno;
    // Where the file system has no such call, or no room for it, the writes
    // allocate as they go and say themselves when the disk is full.
    if (calls_.fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                         static_cast<off_t>(kPreallocateStep)) == 0) {
        allocatedEnd_ = from + kPreallocateStep;
    } else {
        preallocating_ = false;
    }
    errno = saved;
}

bool ReplacementFile::copyWithin(std::uint64_t from, std::uint64_t length) {
    // Read back from the page cache and written as any text: copy_file_range
    // goes a page at a time and took twice the system time of these large writes.
    if (copyBuffer_ == nullptr) copyBuffer_ = std::make_unique<char[]>(kCopyBuffer);
    while (ok_ && length != 0) {
        // Each write but the last ends on a 64 KiB boundary of the file, as
        // the stream's writes of text do: the kernel takes such writes
        // faster, and a copy's place in the file is anywhere.
        const std::uint64_t toBoundary = kCopyBuffer - written_ % kCopyAlign;
        const auto step = static_cast<std::size_t>(std::min(length, toBoundary));
        const ssize_t n = calls_.pread(fd_, copyBuffer_.get(), step, static_cast<off_t>(from));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // the bytes to copy are not there: never go on as if they were
            fail();
            break;
        }
        if (!write({copyBuffer_.get(), static_cast<std::size_t>(n)})) break;
        from += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
    return ok_;
}

bool ReplacementFile::commit() {
    if (done_) return false;
    if (const int error = sync_.finish(); error != 0 && ok_) {
        errno = error;
        fail();
    }
    // Blocks allocated ahead past the end are given back; a file system that
    // keeps them (the call failing) only holds some megabytes more.
    if (ok_ && allocatedEnd_ > written_) {
        const int saved = errno;
        (void)calls_.ftruncate(fd_, static_cast<off_t>(written_));
        errno = saved;
    }
    if (ok_ && calls_.fsync(fd_) != 0) fail();
    // What is put aside is kept before the temporary gets a name, so that a
    // run killed while keeping leaves no temporary behind.
    if (ok_ && replaces_) keepStanding();
    bool named = false;  // the new content already stands at name_
    if (ok_ && temp_.empty()) {
        // A new file gets its name with one link: no moment with a temporary to leave behind.
        if (!replaces_ && nameUnnamed(name_)) {
            named = true;
        } else if (replaces_ || errno == EEXIST) {
            // EEXIST: a file appeared meanwhile, and is replaced as any other.
            for (int attempt = 0; attempt < kNameAttempts && temp_.empty(); ++attempt) {
                std::string name = temporaryName();
                if (nameUnnamed(name)) {
                    temp_ = std::move(name);
                } else if (errno != EEXIST) {
                    break;
                }
            }
            if (temp_.empty()) fail();
        } else {
            fail();
        }
    }
    if (ok_ && namedMode_ != 0) (void)calls_.fchmod(fd_, namedMode_ & 0777);
    // A file that appeared meanwhile is kept as well; still before the close.
    if (ok_ && !named) keepStanding();
    if (calls_.close(fd_) != 0) fail();
    fd_ = -1;
    bool renamed = named;
    if (ok_ && !named) renamed = calls_.renameat(folder_, temp_.c_str(), folder_, name_.c_str()) == 0;
    if (!renamed && ok_) fail();
    unlockFolder();
    // Let go only now: the temporary's flock tells another run's cleanup that
    // it lives until its name is gone.
    releaseLock();
    if (renamed) {
        finishKeeping(true);
        done_ = true;
        live_.release();
        temp_.clear();
        // The new name is durable only once its folder is: not knowing that is a failure.
        if (folderSyncable_ && !syncFolder(calls_, folder_)) fail();
        closeFolder();
        return ok_;
    }
    if (ok_) fail();
    discard();
    return false;
}

}  // namespace vorlix
