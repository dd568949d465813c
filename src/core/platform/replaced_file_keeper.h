// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_identity.h"

namespace vorlix {

// The new content of a replacement as it stands before its rename: what a
// later look at the destination compares with to see whether it changed.
struct WrittenFile {
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
};

// Keeps the file a replacement puts aside, so that it can be put back. The
// replacement calls begin() once it is prepared, beforeRename() just before
// the rename (the version must be complete when it returns) and finish()
// exactly once after begin(), whatever happened. Descriptors given are the
// keeper's to close.
class ReplacedFileKeeper {
public:
    virtual ~ReplacedFileKeeper() = default;
    // The destination's absolute path, told before begin() by the one who
    // opens the replacement: the file name a version is listed under.
    virtual void aim(const std::string& destination) = 0;
    // The file standing at the name when the replacement was prepared, opened
    // for reading without following a link; -1 when none stands there. It may
    // be kept in the background while the new content is written.
    virtual void begin(int oldFile) = 0;
    // The file standing at the name now (-1 for none, kStandingUnreadable with
    // errno set for a regular file that cannot be opened), which the rename will
    // put aside; it may differ from begin()'s when someone replaced it meanwhile.
    virtual void beforeRename(int standing, const WrittenFile& written) = 0;
    // Whether the new content took the name; when not, what was kept goes.
    virtual void finish(bool replaced) noexcept = 0;
};

inline constexpr int kStandingUnreadable = -2;

}  // namespace vorlix
