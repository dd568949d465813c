// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix {

// A private copy's own identity once it was made: any write, link or change
// of mode by anyone gives it another change time, which nobody but the
// superuser can set back.
struct VersionSeal {
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const VersionSeal&) const = default;
};

// What one kept version says about itself: the file it was, when it was
// replaced, its bytes, and what replaced it.
struct HistoryRecord {
    std::string destination;  // the condition file's path when it was replaced
    std::int64_t timeNs = 0;  // CLOCK_REALTIME when kept, in nanoseconds since 1970
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;  // Checksum64 of the kept bytes, in records made before sha256
    std::string sha256;          // SHA-256 of the kept bytes, 64 hexadecimal digits; empty in older records
    // A copy or clone is sealed instead until its bytes are first read back:
    // summing them as it is kept would cost more than keeping them.
    std::optional<VersionSeal> seal;
    std::string cuttingFile;
    std::string calculationFile;
    bool linked = false;  // kept as a hard link to the old file rather than a copy
};

// The file that replaced a version, as it stood once written: a later look at
// the destination that finds anything else finds it changed since.
struct WrittenStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const WrittenStamp&) const = default;
};

std::string formatWrittenStamp(const WrittenStamp& stamp);
// Nothing when a line is missing, doubled, unknown or malformed.
std::optional<WrittenStamp> parseWrittenStamp(std::string_view text);

// The record as the bytes of its file: one "key=value" line each, paths with
// backslash, LF and CR escaped so that any path survives.
std::string formatHistoryRecord(const HistoryRecord& record);
// The record read back; nothing when a line is missing, doubled, unknown or
// malformed.
std::optional<HistoryRecord> parseHistoryRecord(std::string_view text);

}  // namespace vorlix
