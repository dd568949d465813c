// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "history/history_limits.h"
#include "history/history_record.h"
#include "platform/system_calls.h"
#include "platform/unique_fd.h"

namespace vorlix {

// What replaces a condition file, and the old file itself.
struct KeepRequest {
    int oldFile = -1;         // the old condition file, opened O_RDONLY|O_NOFOLLOW in its folder
    std::string destination;  // its path, for the record
    std::string cuttingFile;
    std::string calculationFile;
};

enum class KeepResult {
    Kept,
    Off,       // a limit of zero: no history kept
    TooLarge,  // the file alone is over the total limit
    NoRoom,    // the total limit cannot be met: the versions in the way are being read
    Failed,    // a system call failed; see `error`
};

struct KeepOutcome {
    KeepResult result = KeepResult::Failed;
    int error = 0;   // errno with Failed
    std::string id;  // the version's name in the store when kept
    bool linked = false;
};

struct HistoryVersion {
    int number = 0;  // 1 is the newest of its destination
    std::string id;
    HistoryRecord record;
    std::optional<WrittenStamp> written;  // what replaced it, when that was noted
    std::uint64_t sequence = 0;           // the history's count when it was committed; 0 before there was one
};

// Versions newest first within a destination; `unreadable` names the entries
// whose record could not be read, or whose numbers do not fit the file they
// describe, so that none is passed over in silence. Such an entry keeps its
// place in the numbering.
struct HistoryListing {
    std::vector<HistoryVersion> versions;
    std::vector<std::string> unreadable;
    std::vector<int> unreadableErrors;  // why each could not be used: errno, EBADMSG when damaged
};

enum class VerifyResult { Intact, Damaged, Failed };

// A version opened for reading: pruning leaves it alone while this lives.
class HeldVersion {
public:
    HeldVersion(UniqueFd folder, UniqueFd data, HistoryVersion version, SystemCalls& calls) noexcept
        : folder_(std::move(folder)), data_(std::move(data)), version_(std::move(version)), calls_(&calls) {}
    HeldVersion(HeldVersion&& other) noexcept = default;
    HeldVersion& operator=(HeldVersion&&) = delete;

    int data() const noexcept { return data_.get(); }  // read with pread: the offset is shared
    const HistoryVersion& version() const noexcept { return version_; }
    // Reads the whole content: Damaged when its size, checksum or seal differs
    // from the record; Failed with errno in `error` when it cannot be read.
    // A sealed version found intact gets its SHA-256 recorded.
    VerifyResult verify(int& error) const;
    // False when the data is no longer the file the seal names (written to,
    // linked, its mode changed, or copied elsewhere); true without a seal.
    bool sealHolds() const;
    // Records the SHA-256 of a sealed version's bytes read whole while its
    // seal held, so that it stays usable where the seal cannot (a history
    // copied elsewhere). Best effort: the seal still stands when it fails.
    void recordSum(const std::string& sha256) const;

private:
    UniqueFd folder_;
    UniqueFd data_;
    HistoryVersion version_;
    SystemCalls* calls_;
};

struct HistoryOptions {
    HistoryLimits limits;
    bool allowLink = true;  // false: always copy
    // Called after each step of keeping ("data", "record", "renamed"), so that
    // a test can end the process there.
    std::function<void(std::string_view step)> afterStep;
    SystemCalls* calls = nullptr;         // the real ones when null
    std::function<std::int64_t()> clock;  // CLOCK_REALTIME in nanoseconds when empty
};

// A version being built: its folder is held and named "t-…" until commit()
// puts it into the history; destroyed uncommitted, it is removed, and a run
// that dies leaves it for the next start to clean.
class PendingVersion {
public:
    PendingVersion(PendingVersion&&) noexcept = default;
    PendingVersion& operator=(PendingVersion&&) noexcept = default;
    ~PendingVersion();
    bool filled() const noexcept { return filled_; }

private:
    friend class HistoryStore;
    PendingVersion(SystemCalls& calls, UniqueFd folder, UniqueFd building, std::string name) noexcept
        : calls_(&calls),
          folder_(std::move(folder)),
          building_(std::move(building)),
          name_(std::move(name)) {}
    void clearData() noexcept;

    SystemCalls* calls_;
    UniqueFd folder_;    // the destination's folder in the store
    UniqueFd building_;  // held (flock) while it lives
    std::string name_;
    HistoryRecord record_;
    bool filled_ = false;
    bool recorded_ = false;
    bool newFolder_ = false;  // the destination's folder was made for it, not yet synced
    struct stat source_ {};   // the old file as it was when its bytes were taken
};

// The versions of replaced condition files, below one folder of the user's
// own. Each version is a folder of its own, built under a temporary name and
// renamed into place only once the file it keeps was really replaced, so that
// an interruption leaves no version that is not one and concurrent keepers
// never share a file. Versions are ordered by a count the history keeps.
class HistoryStore {
public:
    // Opens `root`, making it (0700) when missing: nothing, with errno in
    // `error`, when it cannot be made or opened, is a link, is not the user's
    // own or others may write to it. Building folders that no run holds any
    // more are removed.
    static std::unique_ptr<HistoryStore> open(const std::string& root, HistoryOptions options, int& error);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Whether an old file of `size` bytes would be kept (Kept), or why not
    // (Off, TooLarge); asks nothing of the disk.
    KeepResult wouldKeep(std::uint64_t size) const noexcept;

    // Starts a version of the old file. Where it costs no room (a hard link
    // of a file that only its user can change, or a clone sharing its blocks)
    // the bytes are taken now; a copy only when `copyNow`. Nothing, with the
    // reason in `outcome`, when the version cannot be started.
    std::optional<PendingVersion> start(const KeepRequest& request, bool copyNow, KeepOutcome& outcome);
    // Takes the bytes of `file` (the file the replacement puts aside) unless
    // the version already holds exactly them, and writes the record with
    // `written`; false with errno when it cannot.
    bool complete(PendingVersion& version, int file, const std::optional<WrittenStamp>& written);
    // Puts a completed version into the history, then prunes the oldest
    // beyond the limits; versions being read are never removed.
    KeepOutcome commit(PendingVersion& version);

    // start, complete and commit at once: for a file already put aside.
    KeepOutcome keep(const KeepRequest& request);
    // Removes a version of this store.
    bool discard(const std::string& destination, const std::string& id);
    // Notes what replaced version `id`; false when the note could not be made durable.
    bool noteWritten(const std::string& destination, const std::string& id, const WrittenStamp& written);

    HistoryListing list(const std::string& destination) const;
    // Every destination, in order of their paths, each newest first.
    HistoryListing listAll() const;

    // Opens version `number` (1 the newest) of `destination`; nothing when
    // there is no such version (error 0) or it cannot be opened or read
    // (errno; EBADMSG for a record that does not fit its file).
    std::optional<HeldVersion> openVersion(const std::string& destination, int number, int& error) const;

private:
    HistoryStore(UniqueFd root, HistoryOptions options) noexcept;
    void step(std::string_view name) const;
    std::int64_t now() const;
    bool fill(PendingVersion& version, int file, bool copyNow);
    HistoryListing listFolder(int folder, const std::string* destination, const std::string& prefix) const;
    std::uint64_t nextSequence(int folder);
    // Prunes after `kept` was committed; false when the total limit could
    // only be met by removing `kept` itself (which it then does).
    bool prune(int folder, const std::string& destination, const std::string& kept);

    SystemCalls& calls_;
    UniqueFd root_;
    HistoryOptions options_;
};

}  // namespace vorlix
