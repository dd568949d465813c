// SPDX-License-Identifier: MIT
#include "history/history_store.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "history/history_files.h"
#include "platform/durable_file.h"
#include "platform/sha256.h"

namespace vorlix {

using namespace history_files;

namespace {

// Unique across processes and threads; says nothing of the order.
std::string buildingName(std::int64_t timeNs) {
    static std::atomic<unsigned> counter{0};
    return "t-" + std::to_string(timeNs) + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
}

bool sameBytes(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

PendingVersion::~PendingVersion() {
    if (!building_) return;
    clearData();
    (void)calls_->unlinkat(building_.get(), kRecord, 0);
    (void)calls_->unlinkat(building_.get(), kWritten, 0);
    (void)calls_->unlinkat(folder_.get(), name_.c_str(), AT_REMOVEDIR);
}

void PendingVersion::clearData() noexcept {
    (void)calls_->unlinkat(building_.get(), kData, 0);
    filled_ = false;
}

HistoryStore::HistoryStore(UniqueFd root, HistoryOptions options) noexcept
    : calls_(options.calls != nullptr ? *options.calls : SystemCalls::real()),
      root_(std::move(root)),
      options_(std::move(options)) {}

std::unique_ptr<HistoryStore> HistoryStore::open(const std::string& root, HistoryOptions options,
                                                 int& error) {
    SystemCalls& calls = options.calls != nullptr ? *options.calls : SystemCalls::real();
    if (calls.mkdirat(AT_FDCWD, root.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return nullptr;
    }
    UniqueFd fd(calls.openat(AT_FDCWD, root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0),
                calls);
    struct stat st {};
    if (!fd || calls.fstat(fd.get(), &st) != 0) {
        error = errno;
        return nullptr;
    }
    // Versions are the user's own condition files: nobody else may add or remove them.
    if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        error = EACCES;
        return nullptr;
    }
    error = 0;
    std::unique_ptr<HistoryStore> store(new HistoryStore(std::move(fd), std::move(options)));
    // What runs ended by a signal or a kill left while building.
    const StoreLock lock(store->calls_, store->root_.get(), false);
    const int copy = store->root_.get();
    DIR* dir = nullptr;
    if (!lock.held()) return store;
    if (const int listing = calls.openat(copy, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); listing >= 0) {
        dir = ::fdopendir(listing);
        if (dir == nullptr) calls.close(listing);
    }
    if (dir != nullptr) {
        std::vector<std::string> folders;
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') folders.emplace_back(e->d_name);
        ::closedir(dir);
        for (const std::string& name : folders) {
            UniqueFd folder(openFolder(calls, copy, name.c_str()), calls);
            if (folder) removeLeftovers(calls, folder.get());
        }
    }
    return store;
}

HistoryStore::~HistoryStore() = default;

void HistoryStore::step(std::string_view name) const {
    if (options_.afterStep) options_.afterStep(name);
}

std::int64_t HistoryStore::now() const {
    if (options_.clock) return options_.clock();
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

KeepResult HistoryStore::wouldKeep(std::uint64_t size) const noexcept {
    const HistoryLimits& limits = options_.limits;
    if (limits.versionsPerDestination == 0 || limits.totalBytes == 0) return KeepResult::Off;
    return size > limits.totalBytes ? KeepResult::TooLarge : KeepResult::Kept;
}

std::optional<PendingVersion> HistoryStore::start(const KeepRequest& request, bool copyNow,
                                                  KeepOutcome& outcome) {
    outcome = {};
    const auto failed = [&outcome](int error) -> std::optional<PendingVersion> {
        outcome.result = KeepResult::Failed;
        outcome.error = error;
        return std::nullopt;
    };
    if (wouldKeep(0) == KeepResult::Off) {
        outcome.result = KeepResult::Off;
        return std::nullopt;
    }
    struct stat old {};
    if (calls_.fstat(request.oldFile, &old) != 0) return failed(errno);
    if (!S_ISREG(old.st_mode)) return failed(EINVAL);
    if (const KeepResult would = wouldKeep(static_cast<std::uint64_t>(old.st_size));
        would != KeepResult::Kept) {
        outcome.result = would;
        return std::nullopt;
    }
    const std::string folderName = destinationFolder(request.destination);
    const bool newFolder = calls_.mkdirat(root_.get(), folderName.c_str(), 0700) == 0;
    if (!newFolder && errno != EEXIST) return failed(errno);
    UniqueFd folder(openFolder(calls_, root_.get(), folderName.c_str()), calls_);
    if (!folder) return failed(errno);

    HistoryRecord record;
    record.destination = request.destination;
    record.timeNs = now();
    record.cuttingFile = request.cuttingFile;
    record.calculationFile = request.calculationFile;
    const std::string name = buildingName(record.timeNs);
    UniqueFd building;
    {
        // Made and held in one step under the store's lock: a cleaner never sees the folder unheld.
        const StoreLock lock(calls_, root_.get());
        removeLeftovers(calls_, folder.get());
        if (calls_.mkdirat(folder.get(), name.c_str(), 0700) != 0) return failed(errno);
        building = UniqueFd(openFolder(calls_, folder.get(), name.c_str()), calls_);
        if (!building || calls_.flock(building.get(), LOCK_EX) != 0) {
            const int error = errno;
            (void)calls_.unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR);
            return failed(error);
        }
    }
    PendingVersion version(calls_, std::move(folder), std::move(building), name);
    version.record_ = std::move(record);
    version.newFolder_ = newFolder;
    if (!fill(version, request.oldFile, copyNow)) return failed(errno);
    outcome.result = KeepResult::Kept;
    return version;
}

bool HistoryStore::fill(PendingVersion& version, int file, bool copyNow) {
    version.clearData();
    struct stat st {};
    if (calls_.fstat(file, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    const int building = version.building_.get();
    // A link costs nothing: the replacement renames a new inode over the name,
    // so this one keeps the old bytes. Only a file that nobody but its user
    // can change, through no other name, is linked: anyone else could write
    // into its inode for ever after.
    const bool mayLink =
        options_.allowLink && st.st_uid == ::geteuid() && st.st_nlink == 1 && (st.st_mode & 022) == 0;
    if (mayLink && linkUnnamed(calls_, file, building, kData)) {
        // The link changed its change time: what is taken is the file as it is now.
        if (calls_.fstat(file, &version.source_) != 0) return false;
        Sha256 sum;
        const auto size = readWholeFile(calls_, file, [&sum](std::string_view bytes) { sum.update(bytes); });
        if (!size || calls_.fsync(file) != 0) return false;
        version.record_.linked = true;
        version.record_.size = *size;
        version.record_.seal.reset();
        version.record_.sha256 = sum.hex();
        version.filled_ = true;
        return true;
    }
    // A private copy: shared blocks where the file system clones, which cost no
    // room and may be taken beside the writing; else a copy, only once the new
    // file is on disk. It is sealed, not summed: nobody else can reach it in
    // the history, and reading all of it would cost more than the keeping.
    for (int attempt = 0;; ++attempt) {
        NewFile data = createNewFile(calls_, building, kData, 0600);
        if (!data.fd) return false;
        if (!copyNow && calls_.cloneFile(data.fd.get(), file) != 0) {
            if (!data.unnamed) (void)calls_.unlinkat(building, kData, 0);
            return true;  // copied later, by complete()
        }
        if (copyNow && !copyFileContent(calls_, file, data.fd.get())) return false;
        struct stat after {};
        if (calls_.fstat(file, &after) != 0) return false;
        if (!sameBytes(st, after)) {
            // Written to while it was copied: the copy may hold some of each.
            data.fd.reset();
            if (!data.unnamed) (void)calls_.unlinkat(building, kData, 0);
            if (attempt == 2) {
                errno = EAGAIN;
                return false;
            }
            st = after;
            continue;
        }
        if (calls_.fsync(data.fd.get()) != 0) return false;
        if (data.unnamed && !linkUnnamed(calls_, data.fd.get(), building, kData)) return false;
        // Sealed as it is once named: the link changed its change time.
        struct stat kept {};
        if (calls_.fstat(data.fd.get(), &kept) != 0) return false;
        if (kept.st_size != st.st_size) {
            errno = EIO;
            return false;
        }
        version.source_ = st;
        version.record_.linked = false;
        version.record_.size = static_cast<std::uint64_t>(kept.st_size);
        version.record_.sha256.clear();
        version.record_.seal = sealOf(kept);
        version.filled_ = true;
        return true;
    }
}

bool HistoryStore::complete(PendingVersion& version, int file, const std::optional<WrittenStamp>& written) {
    struct stat st {};
    if (calls_.fstat(file, &st) != 0) return false;
    // Taken early only when nothing has touched the file since.
    if (!version.filled_ || !sameBytes(st, version.source_)) {
        if (!fill(version, file, true)) return false;
    }
    step("data");
    // The folder made for a new destination is made durable only now, once
    // the new file is: no sync of the history's waits on the disk while the
    // registration writes, and a version whose folder may be lost is none.
    if (version.newFolder_) {
        if (!syncFolder(calls_, root_.get())) return false;
        version.newFolder_ = false;
    }
    if (version.recorded_) {
        (void)calls_.unlinkat(version.building_.get(), kRecord, 0);
        (void)calls_.unlinkat(version.building_.get(), kWritten, 0);
    }
    if (!writeDurableFile(calls_, version.building_.get(), kRecord, formatHistoryRecord(version.record_)))
        return false;
    version.recorded_ = true;
    if (written && !writeDurableFile(calls_, version.building_.get(), kWritten, formatWrittenStamp(*written)))
        return false;
    if (!syncFolder(calls_, version.building_.get())) return false;
    step("record");
    return true;
}

std::uint64_t HistoryStore::nextSequence(int folder) {
    std::uint64_t last = 0;
    if (const auto text = readOwnFile(calls_, root_.get(), kSequence, 64)) {
        std::string_view digits = *text;
        if (!digits.empty() && digits.back() == '\n') digits.remove_suffix(1);
        (void)std::from_chars(digits.data(), digits.data() + digits.size(), last);
    }
    // A count lost or edited by hand never gives a name already taken.
    for (const std::string& name : entries(calls_, folder, 'v')) last = std::max(last, sequenceOfName(name));
    const std::uint64_t next = last + 1;
    (void)calls_.unlinkat(root_.get(), kSequenceNew, 0);
    if (writeDurableFile(calls_, root_.get(), kSequenceNew, std::to_string(next) + "\n"))
        (void)calls_.renameat(root_.get(), kSequenceNew, root_.get(), kSequence);
    return next;
}

KeepOutcome HistoryStore::commit(PendingVersion& version) {
    KeepOutcome outcome;
    if (!version.building_ || !version.recorded_) {
        outcome.error = EINVAL;
        return outcome;
    }
    const int folder = version.folder_.get();
    std::string id;
    {
        const StoreLock lock(calls_, root_.get());
        id = nameOfSequence(nextSequence(folder));
        if (calls_.renameat(folder, version.name_.c_str(), folder, id.c_str()) != 0) {
            outcome.error = errno;
            return outcome;
        }
        version.name_ = id;
        if (!syncFolder(calls_, folder)) {
            outcome.error = errno;
            return outcome;  // the version goes with the pending one: not known to be on disk
        }
        step("renamed");
        version.building_.reset();  // a version now: never removed as a building one
    }
    outcome.linked = version.record_.linked;
    outcome.id = id;
    outcome.result = prune(folder, version.record_.destination, id) ? KeepResult::Kept : KeepResult::NoRoom;
    if (outcome.result != KeepResult::Kept) outcome.id.clear();
    return outcome;
}

KeepOutcome HistoryStore::keep(const KeepRequest& request) {
    KeepOutcome outcome;
    std::optional<PendingVersion> version = start(request, true, outcome);
    if (!version) return outcome;
    if (!complete(*version, request.oldFile, std::nullopt)) return {KeepResult::Failed, errno, {}, false};
    return commit(*version);
}

bool HistoryStore::discard(const std::string& destination, const std::string& id) {
    if (id.size() < 3 || id.compare(0, 2, "v-") != 0 || id.find('/') != std::string::npos) return false;
    UniqueFd folder(openFolder(calls_, root_.get(), destinationFolder(destination).c_str()), calls_);
    if (!folder) return false;
    const StoreLock lock(calls_, root_.get());
    return removeVersionFolder(calls_, folder.get(), id) && syncFolder(calls_, folder.get());
}

bool HistoryStore::noteWritten(const std::string& destination, const std::string& id,
                               const WrittenStamp& written) {
    if (id.size() < 3 || id.compare(0, 2, "v-") != 0 || id.find('/') != std::string::npos) return false;
    UniqueFd parent(openFolder(calls_, root_.get(), destinationFolder(destination).c_str()), calls_);
    UniqueFd folder(parent ? openFolder(calls_, parent.get(), id.c_str()) : -1, calls_);
    // Held shared while noted: pruning passes it by, as one being read.
    if (!folder || calls_.flock(folder.get(), LOCK_SH) != 0) return false;
    (void)calls_.unlinkat(folder.get(), kWritten, 0);
    return writeDurableFile(calls_, folder.get(), kWritten, formatWrittenStamp(written)) &&
           syncFolder(calls_, folder.get());
}

}  // namespace vorlix
