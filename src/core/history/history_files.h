// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "history/history_record.h"
#include "platform/system_calls.h"
#include "platform/unique_fd.h"

// The files and folders of the history's store, shared by its parts.
namespace vorlix::history_files {

inline constexpr const char* kData = "data";
inline constexpr const char* kRecord = "record";
inline constexpr const char* kRecordNew = "record.new";  // a record being replaced
inline constexpr const char* kWritten = "written";
inline constexpr const char* kLock = ".lock";
inline constexpr const char* kSequence = "sequence";
inline constexpr const char* kSequenceNew = "sequence.new";

int openFolder(SystemCalls& calls, int at, const char* name);
// A private copy's seal: what its data file is now.
VersionSeal sealOf(const struct stat& st) noexcept;
// The folder of one destination: the hash of its path. Two paths of one hash
// share it; the records tell them apart.
std::string destinationFolder(const std::string& destination);
// The names in `folder` that start with `prefix` and '-'.
std::vector<std::string> entries(SystemCalls& calls, int folder, char prefix);
// A small file of the store, read only when it is a regular file of the
// user's own (a FIFO would hang, a device never end); nothing with errno.
std::optional<std::string> readOwnFile(SystemCalls& calls, int at, const std::string& name,
                                       std::size_t limit = std::size_t{1} << 20);
// Removes a version or building folder unless someone holds it. The record
// goes first: a removal cut short leaves no version behind.
bool removeVersionFolder(SystemCalls& calls, int parent, const std::string& name);
// Building folders of runs that ended without finishing them.
void removeLeftovers(SystemCalls& calls, int folder);
// The size of the data of a building folder that a live run holds; 0 for none.
std::uint64_t liveBuildingBytes(SystemCalls& calls, int folder);
// "v-" and twenty digits: the sequence number, 0 for older names.
std::uint64_t sequenceOfName(std::string_view name);
std::string nameOfSequence(std::uint64_t sequence);

// The store's lock, held while versions are added or removed.
class StoreLock {
public:
    // Without `create`, only a lock file that exists is taken: nothing was ever built without one.
    StoreLock(SystemCalls& calls, int root, bool create = true) noexcept;
    bool held() const noexcept { return static_cast<bool>(fd_); }

private:
    UniqueFd fd_;  // closing it lets the lock go
};

}  // namespace vorlix::history_files
