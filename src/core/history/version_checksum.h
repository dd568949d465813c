// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "history/checksum.h"
#include "history/history_record.h"
#include "platform/sha256.h"

namespace vorlix {

// The sum a record names for its bytes: SHA-256, or in records made before
// it the 64-bit checksum. A sealed record names none: its seal vouches for
// the bytes (HeldVersion::sealHolds), and their SHA-256 is taken as they are
// read, to be recorded.
class VersionChecksum {
public:
    explicit VersionChecksum(const HistoryRecord& record) : record_(record) {}
    void update(std::string_view bytes) noexcept {
        if (record_.sha256.empty() && !record_.seal)
            old_.update(bytes);
        else
            sha_.update(bytes);
    }
    bool matches() {
        if (!record_.sha256.empty()) return sha_.hex() == record_.sha256;
        return record_.seal || old_.value() == record_.checksum;
    }
    // The SHA-256 of the bytes read, for a sealed record.
    std::string sha256() { return sha_.hex(); }

private:
    const HistoryRecord& record_;
    Checksum64 old_;
    Sha256 sha_;
};

}  // namespace vorlix
