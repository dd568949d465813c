// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_limits.h"
#include "history/history_record.h"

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
};

// Versions newest first within a destination; `unreadable` names the entries
// whose record could not be read, so that none is passed over in silence.
struct HistoryListing {
    std::vector<HistoryVersion> versions;
    std::vector<std::string> unreadable;
};

enum class VerifyResult { Intact, Damaged, Failed };

// A version opened for reading: pruning leaves it alone while this lives.
class HeldVersion {
public:
    HeldVersion(int folder, int data, HistoryVersion version) noexcept
        : folder_(folder), data_(data), version_(std::move(version)) {}
    ~HeldVersion();
    HeldVersion(HeldVersion&& other) noexcept;
    HeldVersion& operator=(HeldVersion&&) = delete;
    HeldVersion(const HeldVersion&) = delete;
    HeldVersion& operator=(const HeldVersion&) = delete;

    int data() const noexcept { return data_; }  // read with pread: the offset is shared
    const HistoryVersion& version() const noexcept { return version_; }
    // Reads the whole content: Damaged when its size or checksum differs from
    // the record; Failed with errno in `error` when it cannot be read.
    VerifyResult verify(int& error) const;

private:
    int folder_;
    int data_;
    HistoryVersion version_;
};

struct HistoryOptions {
    HistoryLimits limits;
    bool allowLink = true;  // false: always copy
    // Called after each step of keeping ("data", "record", "renamed"), so that
    // a test can end the process there.
    std::function<void(std::string_view step)> afterStep;
};

// The versions of replaced condition files, below one folder of the user's
// own. Each version is a folder of its own, built under a temporary name and
// renamed into place only when its data and record are on disk, so that a
// kill leaves no partial version and concurrent keepers never share a file.
class HistoryStore {
public:
    // Opens `root`, making it (0700) when missing: nothing, with errno in
    // `error`, when it cannot be made or opened, is a link, is not the user's
    // own or others may write to it.
    static std::unique_ptr<HistoryStore> open(const std::string& root, HistoryOptions options, int& error);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Keeps the old file as a version, durable before it returns, and prunes
    // the oldest beyond the limits; versions being read are never removed.
    KeepOutcome keep(const KeepRequest& request);
    // Removes a version just kept when the file was not replaced after all: a
    // linked version would otherwise share its bytes with the live file.
    bool discard(const std::string& destination, const std::string& id);
    // Notes what replaced version `id`, written before the rename that puts
    // it in place; false when the note could not be made durable.
    bool noteWritten(const std::string& destination, const std::string& id, const WrittenStamp& written);

    HistoryListing list(const std::string& destination) const;
    const HistoryLimits& limits() const noexcept { return options_.limits; }
    // Every destination, in order of their paths, each newest first.
    HistoryListing listAll() const;

    // Opens version `number` (1 the newest) of `destination`; nothing when
    // there is no such version (error 0) or it cannot be opened (errno).
    std::optional<HeldVersion> openVersion(const std::string& destination, int number, int& error) const;

private:
    HistoryStore(int root, HistoryOptions options) noexcept : root_(root), options_(std::move(options)) {}
    void step(std::string_view name) const;
    HistoryListing listFolder(int folder, const std::string* destination) const;
    bool makeRoom(std::uint64_t size);
    void pruneDestination(int folder, const std::string& destination);

    int root_;
    HistoryOptions options_;
};

}  // namespace vorlix
