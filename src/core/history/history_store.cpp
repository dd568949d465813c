// SPDX-License-Identifier: MIT
#include "history/history_store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "history/checksum.h"

namespace vorlix {

namespace {

// Keeps old versions of replaced files on disk: below the root lies one folder per hashed
// destination path, and in it one folder per version with its data, its record and, once noted,
// the written stamp. keep() builds a version under a "t-" name, syncs it and renames it to "v-";
// listings look only at "v-" names. Two kinds of flock order the work: the store's lock covers the
// making and pruning of version folders, and a lock on a version's own folder marks it as being
// built or read, so that removal passes it by.
constexpr const char* kData = "data";
constexpr const char* kRecord = "record";
constexpr const char* kWritten = "written";
// The leading dot matters: listAll skips such names, so the lock file is not taken for a
// destination.
constexpr const char* kLock = ".lock";
constexpr std::size_t kChunk = 1 << 20;

// Sole owner of one descriptor, closed on every way out of a scope; -1 means none. Use release()
// to hand the descriptor to another owner, since get() leaves it to be closed here.
class Fd {
public:
    explicit Fd(int fd = -1) noexcept : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Refuses a symbolic link in the last place of the path and anything that is not a folder. The
// caller owns the descriptor.
int openFolder(int at, const char* name) {
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder of one destination: the hash of its path. Two paths of one hash
// share it; the records tell them apart.
std::string destinationFolder(const std::string& destination) {
    Checksum64 hash;
    hash.update(destination);
    char hex[17] = {};
    // Padded to 16 digits so that folder names have one width: a hash of 0x1f becomes 14 zeros and
    // "1f".
    const auto end = std::to_chars(hex, hex + 16, hash.value(), 16).ptr;
    return std::string(static_cast<std::size_t>(16 - (end - hex)), '0') + std::string(hex, end);
}

// Sorts by time, and is unique across processes and threads.
std::string versionStamp(std::int64_t timeNs) {
    static std::atomic<unsigned> counter{0};
    std::string ns = std::to_string(timeNs);
    // Names compare as text, so the time is padded to 19 digits, the most a positive int64 can
    // have. Without it "9" would sort after "10".
    ns.insert(0, ns.size() < 19 ? 19 - ns.size() : 0, '0');
    return ns + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

std::int64_t nowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::vector<std::string> entries(int folder, char prefix) {
    std::vector<std::string> names;
    // Opened anew rather than duplicated: a duplicate would share the read position with `folder`,
    // and a second scan could start at the end. closedir closes this descriptor, not the caller's.
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return names;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        // A bare "v-" or "t-" is passed over, in step with the length check on ids in discard and
        // noteWritten.
        if (name.size() > 2 && name[0] == prefix && name[1] == '-') names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // write may take only part of the bytes; the rest goes in the next round.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads `from` from its start, feeding `hash`, and writes to `to` when given.
// The byte count read, or nothing with errno.
std::optional<std::uint64_t> copyHashing(int from, int to, Checksum64& hash) {
    std::string buffer(kChunk, '\0');
    std::uint64_t offset = 0;
    for (;;) {
        // pread leaves the descriptor's own offset alone, so the caller's file can be read again
        // from the start, by several readers at once.
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return offset;
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
        hash.update(chunk);
        // With `to` at -1 the bytes are only hashed, which is how verify and linked versions use
        // it.
        if (to >= 0 && !writeAll(to, chunk)) return std::nullopt;
        offset += static_cast<std::uint64_t>(n);
    }
}

std::optional<std::string> readSmall(int at, const std::string& name) {
    Fd fd(::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > 1 << 20) return std::nullopt;  // no record is that long
    }
}

// Removes a version folder (or a leftover one) unless someone holds it.
// The record goes first: a removal cut short leaves no version behind.
bool removeVersionFolder(int parent, const std::string& name) {
    Fd folder(openFolder(parent, name.c_str()));
    if (!folder) return errno == ENOENT;
    // Does not wait: a builder holds its folder exclusively and a reader holds it shared, and
    // either makes this fail at once. The lock belongs to this opening of the folder, so it also
    // conflicts with holders in the same process.
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) return false;
    ::unlinkat(folder.get(), kRecord, 0);
    ::unlinkat(folder.get(), kWritten, 0);
    ::unlinkat(folder.get(), kData, 0);
    // A folder that is already gone counts as removed, here and at the opening above.
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Folders of keepers that were killed: nobody holds them any more.
void removeLeftovers(int folder) {
    // The result is ignored on purpose: a "t-" folder still locked belongs to a keeper at work and
    // stays.
    for (const auto& name : entries(folder, 't')) removeVersionFolder(folder, name);
}

// Exclusive lock over the whole store for the life of the object. Each one opens the lock file
// anew, so taking a second while the first lives, even in the same thread, would wait forever;
// makeRoom and pruneDestination take their own and must be called without it.
class StoreLock {
public:
    explicit StoreLock(int root) noexcept
        : fd_(::openat(root, kLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        if (fd_) {
            while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {}
        }
    }

private:
    Fd fd_;  // closing it lets the lock go
};

}  // namespace

HeldVersion::~HeldVersion() {
    if (data_ >= 0) ::close(data_);
    if (folder_ >= 0) ::close(folder_);
}

// The source is left with -1 in both descriptors, so its destructor closes nothing and the
// folder's lock lives on in the new object.
HeldVersion::HeldVersion(HeldVersion&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      data_(std::exchange(other.data_, -1)),
      version_(std::move(other.version_)) {}

VerifyResult HeldVersion::verify(int& error) const {
    Checksum64 hash;
    const auto size = copyHashing(data_, -1, hash);
    if (!size) {
        error = errno;
        return VerifyResult::Failed;
    }
    error = 0;
    // Both must match: the size catches a cut or grown file, the checksum changed bytes of the
    // same length.
    return *size == version_.record.size && hash.value() == version_.record.checksum ? VerifyResult::Intact
                                                                                     : VerifyResult::Damaged;
}

std::unique_ptr<HistoryStore> HistoryStore::open(const std::string& root, HistoryOptions options,
                                                 int& error) {
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return nullptr;
    }
    // The checks below use this open descriptor, not the path, so they concern the very folder
    // that the store goes on to use.
    Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        error = errno;
        return nullptr;
    }
    // Versions are the user's own condition files: nobody else may add or remove them.
    if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        error = EACCES;
        return nullptr;
    }
    error = 0;
    // The store owns the descriptor from here and closes it in its destructor.
    return std::unique_ptr<HistoryStore>(new HistoryStore(fd.release(), std::move(options)));
}

HistoryStore::~HistoryStore() { ::close(root_); }

void HistoryStore::step(std::string_view name) const {
    if (options_.afterStep) options_.afterStep(name);
}

KeepOutcome HistoryStore::keep(const KeepRequest& request) {
    KeepOutcome outcome;
    const auto failed = [&outcome](int error) {
        outcome.result = KeepResult::Failed;
        outcome.error = error;
        return outcome;
    };
    const HistoryLimits& limits = options_.limits;
    if (limits.versionsPerDestination == 0 || limits.totalBytes == 0) {
        outcome.result = KeepResult::Off;
        return outcome;
    }
    struct stat old {};
    if (::fstat(request.oldFile, &old) != 0) return failed(errno);
    if (!S_ISREG(old.st_mode)) return failed(EINVAL);
    const auto size = static_cast<std::uint64_t>(old.st_size);
    // Checked before anything is touched: makeRoom would otherwise remove version after version
    // for a file that can never fit.
    if (size > limits.totalBytes) {
        outcome.result = KeepResult::TooLarge;
        return outcome;
    }

    const std::string folderName = destinationFolder(request.destination);
    // The root is synced only when the folder is new, so that its name survives a crash; an
    // existing folder is the usual case.
    if (::mkdirat(root_, folderName.c_str(), 0700) == 0)
        ::fsync(root_);
    else if (errno != EEXIST)
        return failed(errno);
    Fd folder(openFolder(root_, folderName.c_str()));
    if (!folder) return failed(errno);
    {
        // The block ends before makeRoom, which takes the same lock itself.
        const StoreLock lock(root_);
        removeLeftovers(folder.get());
    }
    // Room is made before the data is copied, so that the limit is met without first going over
    // it.
    if (!makeRoom(size)) {
        outcome.result = KeepResult::NoRoom;
        return outcome;
    }

    HistoryRecord record;
    record.destination = request.destination;
    record.timeNs = nowNs();
    record.cuttingFile = request.cuttingFile;
    record.calculationFile = request.calculationFile;
    const std::string stamp = versionStamp(record.timeNs);
    // The same stamp serves both names, so that the final rename changes only the prefix.
    const std::string building = "t-" + stamp;
    const std::string id = "v-" + stamp;
    Fd version;
    {
        // Made and held in one step under the store's lock: a cleaner never sees
        // the folder unheld.
        const StoreLock lock(root_);
        if (::mkdirat(folder.get(), building.c_str(), 0700) != 0) return failed(errno);
        version.reset(openFolder(folder.get(), building.c_str()));
        if (!version || ::flock(version.get(), LOCK_EX) != 0) {
            // Saved first, as the unlinkat below may overwrite errno.
            const int error = errno;
            ::unlinkat(folder.get(), building.c_str(), AT_REMOVEDIR);
            return failed(error);
        }
    }
    // Undoes a half-built version. The error is passed by value, so errno is read before these
    // calls can change it. It works under the building name, so it is of use only while the folder
    // bears that name.
    const auto abandon = [&](int error) {
        ::unlinkat(version.get(), kRecord, 0);
        ::unlinkat(version.get(), kData, 0);
        ::unlinkat(folder.get(), building.c_str(), AT_REMOVEDIR);
        return failed(error);
    };

    // Following this link reaches the open file itself, even if its path has meanwhile come to
    // name another one.
    const std::string self = "/proc/self/fd/" + std::to_string(request.oldFile);
    Checksum64 hash;
    std::optional<std::uint64_t> kept;
    // A link costs nothing: the replacement renames a new inode over the name, so
    // this one keeps the old bytes. Only a file of the user's own is linked; anyone
    // else could still write into its inode.
    if (options_.allowLink && old.st_uid == ::geteuid() &&
        ::linkat(AT_FDCWD, self.c_str(), version.get(), kData, AT_SYMLINK_FOLLOW) == 0) {
        record.linked = true;
        // The bytes are still read once, because the record needs their count and checksum.
        kept = copyHashing(request.oldFile, -1, hash);
        // The old file may never have been synced by its writer; without this the version could be
        // renamed into place before its data is on disk.
        if (!kept || ::fsync(request.oldFile) != 0) return abandon(errno);
    } else {
        // The file has no name until it is complete and synced, so a kill during the copy leaves
        // no partial data behind. Where the file system does not offer this, the named file below
        // is used.
        Fd data(::openat(version.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        const bool unnamed = static_cast<bool>(data);
        // The folder is not a version until renamed, so a named file is as safe here.
        if (!unnamed)
            data.reset(
                ::openat(version.get(), kData, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!data) return abandon(errno);
        kept = copyHashing(request.oldFile, data.get(), hash);
        if (!kept || ::fsync(data.get()) != 0) return abandon(errno);
        // Gives the finished file its name; the fallback had one from the start.
        if (unnamed) {
            const std::string tmp = "/proc/self/fd/" + std::to_string(data.get());
            if (::linkat(AT_FDCWD, tmp.c_str(), version.get(), kData, AT_SYMLINK_FOLLOW) != 0)
                return abandon(errno);
        }
    }
    // The count really read, not the size from fstat, so that size and checksum describe the same
    // bytes.
    record.size = *kept;
    record.checksum = hash.value();
    step("data");

    {
        Fd file(::openat(version.get(), kRecord, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file || !writeAll(file.get(), formatHistoryRecord(record)) || ::fsync(file.get()) != 0)
            return abandon(errno);
    }
    // Syncs the names of data and record within the folder; syncing the files alone does not make
    // their entries durable.
    if (::fsync(version.get()) != 0) return abandon(errno);
    step("record");

    // The moment the version comes to exist: before it listings do not see the folder, and after
    // it they find data and record complete.
    if (::renameat(folder.get(), building.c_str(), folder.get(), id.c_str()) != 0) return abandon(errno);
    // The rename may not survive a crash, so the version is not reported as kept. It gets its
    // building name back first, since abandon removes the folder by that name.
    if (::fsync(folder.get()) != 0) {
        const int error = errno;
        ::renameat(folder.get(), id.c_str(), folder.get(), building.c_str());
        return abandon(error);
    }
    step("renamed");
    // Lets the folder's lock go before pruning, which could not lock a folder still held here and
    // would count it as being read.
    version.reset();

    pruneDestination(folder.get(), request.destination);
    outcome.result = KeepResult::Kept;
    outcome.id = id;
    outcome.linked = record.linked;
    return outcome;
}

bool HistoryStore::discard(const std::string& destination, const std::string& id) {
    // The id becomes part of a path, so it must be a single name with the prefix of a finished
    // version: a '/' could lead out of the destination's folder, and a "t-" name is still being
    // built.
    if (id.size() < 3 || id.compare(0, 2, "v-") != 0 || id.find('/') != std::string::npos) return false;
    Fd folder(openFolder(root_, destinationFolder(destination).c_str()));
    if (!folder) return false;
    const StoreLock lock(root_);
    return removeVersionFolder(folder.get(), id) && ::fsync(folder.get()) == 0;
}

bool HistoryStore::noteWritten(const std::string& destination, const std::string& id,
                               const WrittenStamp& written) {
    if (id.size() < 3 || id.compare(0, 2, "v-") != 0 || id.find('/') != std::string::npos) return false;
    Fd parent(openFolder(root_, destinationFolder(destination).c_str()));
    // With no parent the descriptor stays -1, and the test below covers both failures.
    Fd folder(parent ? openFolder(parent.get(), id.c_str()) : -1);
    // Held shared while noted: pruning passes it by, as one being read.
    if (!folder || ::flock(folder.get(), LOCK_SH) != 0) return false;
    // A second note for the same version replaces the first.
    Fd file(::openat(folder.get(), kWritten, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    return file && writeAll(file.get(), formatWrittenStamp(written)) && ::fsync(file.get()) == 0 &&
           ::fsync(folder.get()) == 0;
}

HistoryListing HistoryStore::listFolder(int folder, const std::string* destination) const {
    HistoryListing listing;
    for (const auto& name : entries(folder, 'v')) {
        const auto text = readSmall(folder, name + "/" + kRecord);
        // errno still comes from readSmall here; it must be looked at before another call can
        // change it.
        const bool missing = !text && errno == ENOENT;
        auto record = text ? parseHistoryRecord(*text) : std::nullopt;
        if (!record) {
            // A removal cut short leaves a folder without its record: not a version.
            if (!missing) listing.unreadable.push_back(name);
            continue;
        }
        // Drops versions of another path whose hash is the same. A null destination takes them
        // all, as listAll needs.
        if (destination != nullptr && record->destination != *destination) continue;
        const auto written = readSmall(folder, name + "/" + kWritten);
        // The number stays 0 until numberNewestFirst has seen the whole list. A stamp that is
        // absent or malformed does not hide the version; it only leaves `written` empty.
        listing.versions.push_back(
            {0, name, std::move(*record), written ? parseWrittenStamp(*written) : std::nullopt});
    }
    return listing;
}

namespace {

// Groups by destination, newest first, and counts anew in each group: a at times 30 and 20 and b
// at 25 get 1, 2 and 1. Equal times are settled by id, so that the order is the same on each call.
void numberNewestFirst(std::vector<HistoryVersion>& versions) {
    std::sort(versions.begin(), versions.end(), [](const HistoryVersion& a, const HistoryVersion& b) {
        if (a.record.destination != b.record.destination) return a.record.destination < b.record.destination;
        if (a.record.timeNs != b.record.timeNs) return a.record.timeNs > b.record.timeNs;
        return a.id > b.id;
    });
    for (std::size_t i = 0; i < versions.size(); ++i)
        versions[i].number = i > 0 && versions[i - 1].record.destination == versions[i].record.destination
                                 ? versions[i - 1].number + 1
                                 : 1;
}

}  // namespace

HistoryListing HistoryStore::list(const std::string& destination) const {
    HistoryListing listing;
    Fd folder(openFolder(root_, destinationFolder(destination).c_str()));
    // A destination without a folder has no versions, and the listing stays empty.
    if (folder) listing = listFolder(folder.get(), &destination);
    numberNewestFirst(listing.versions);
    return listing;
}

HistoryListing HistoryStore::listAll() const {
    HistoryListing all;
    const int copy = ::openat(root_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (dir == nullptr) {
        if (copy >= 0) ::close(copy);
        return all;
    }
    while (const dirent* e = ::readdir(dir)) {
        // Passes over ".", ".." and the store's lock file.
        if (e->d_name[0] == '.') continue;
        Fd folder(openFolder(root_, e->d_name));
        if (!folder) continue;
        auto listing = listFolder(folder.get(), nullptr);
        std::move(listing.versions.begin(), listing.versions.end(), std::back_inserter(all.versions));
        // The folder's name goes in front, because a version's name alone does not tell which
        // destination it lies under.
        for (auto& name : listing.unreadable) all.unreadable.push_back(std::string(e->d_name) + "/" + name);
    }
    ::closedir(dir);
    numberNewestFirst(all.versions);
    return all;
}

// Removes the oldest versions of any destination until `size` more bytes fit. With a limit of 100,
// versions of 40, 30 and 20 from oldest to newest and a new file of 50, the total of 140 is too
// much; dropping the 40 gives exactly 100 and ends the loop. Versions removed on the way stay
// removed even when the answer is false.
bool HistoryStore::makeRoom(std::uint64_t size) {
    const StoreLock lock(root_);
    HistoryListing all = listAll();
    std::uint64_t total = 0;
    for (const auto& v : all.versions) total += v.record.size;
    if (total + size <= options_.limits.totalBytes) return true;
    // listAll sorts by destination first; here age alone decides.
    std::sort(all.versions.begin(), all.versions.end(), [](const HistoryVersion& a, const HistoryVersion& b) {
        return a.record.timeNs < b.record.timeNs;
    });
    for (const auto& v : all.versions) {
        Fd folder(openFolder(root_, destinationFolder(v.record.destination).c_str()));
        if (!folder || !removeVersionFolder(folder.get(), v.id)) continue;  // being read: skipped
        ::fsync(folder.get());
        // Subtracted only after a removal that succeeded, so a version being read goes on counting
        // against the limit.
        total -= v.record.size;
        if (total + size <= options_.limits.totalBytes) return true;
    }
    return false;
}

void HistoryStore::pruneDestination(int folder, const std::string& destination) {
    const StoreLock lock(root_);
    HistoryListing listing = listFolder(folder, &destination);
    numberNewestFirst(listing.versions);
    std::uint64_t kept = 0;
    bool removed = false;
    for (const auto& v : listing.versions) {
        // With a limit of 2 and four versions, 1 and 2 stay without a try at removal; if 3 is
        // being read it stays too, and 4 is still removed.
        if (kept < options_.limits.versionsPerDestination || !removeVersionFolder(folder, v.id))
            ++kept;  // one being read stays, and counts
        else
            removed = true;
    }
    if (removed) ::fsync(folder);
}

std::optional<HeldVersion> HistoryStore::openVersion(const std::string& destination, int number,
                                                     int& error) const {
    error = 0;
    const HistoryListing listing = list(destination);
    // Numbers start at 1, so number n is entry n - 1. The lower bound is tested first, since a
    // negative number would turn into a huge one in the cast.
    if (number < 1 || static_cast<std::size_t>(number) > listing.versions.size()) return std::nullopt;
    const HistoryVersion& version = listing.versions[static_cast<std::size_t>(number) - 1];
    Fd parent(openFolder(root_, destinationFolder(destination).c_str()));
    Fd folder(parent ? openFolder(parent.get(), version.id.c_str()) : -1);
    if (!folder) {
        // A folder that vanished since the listing is no error: the caller sees the same as for a
        // number that does not exist.
        error = errno == ENOENT ? 0 : errno;
        return std::nullopt;
    }
    // Waits for a remover to finish instead of failing. Once the shared lock is held,
    // removeVersionFolder cannot get its exclusive one.
    while (::flock(folder.get(), LOCK_SH) != 0) {
        if (errno != EINTR) {
            error = errno;
            return std::nullopt;
        }
    }
    // Pruned between the listing and the lock: gone, as if never listed.
    const auto text = readSmall(folder.get(), kRecord);
    Fd data(::openat(folder.get(), kData, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!text || !data) {
        error = errno == ENOENT ? 0 : errno;
        return std::nullopt;
    }
    auto record = parseHistoryRecord(*text);
    if (!record) {
        // The record is there but cannot be parsed; this sets it apart from a version that is
        // gone.
        error = EBADMSG;
        return std::nullopt;
    }
    // Keeps the number and id from the listing, but takes the record and the stamp as read under
    // the lock.
    HistoryVersion held = version;
    held.record = std::move(*record);
    const auto written = readSmall(folder.get(), kWritten);
    held.written = written ? parseWrittenStamp(*written) : std::nullopt;
    // The lock goes with the folder's descriptor, so the version stays held until the HeldVersion
    // closes it. On the earlier returns both Fd objects close their descriptors instead.
    return HeldVersion(folder.release(), data.release(), std::move(held));
}

}  // namespace vorlix
