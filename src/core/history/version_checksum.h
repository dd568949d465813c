// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "history/checksum.h"
#include "history/history_record.h"
#include "platform/sha256.h"

namespace vorlix {

// The sum a record names for its bytes: SHA-256, or in records made before
// it the 64-bit checksum.
class VersionChecksum {
public:
    explicit VersionChecksum(const HistoryRecord& record) : record_(record) {}
    void update(std::string_view bytes) noexcept {
        if (record_.sha256.empty())
            old_.update(bytes);
        else
            sha_.update(bytes);
    }
    bool matches() {
        return record_.sha256.empty() ? old_.value() == record_.checksum : sha_.hex() == record_.sha256;
    }

private:
    const HistoryRecord& record_;
    Checksum64 old_;
    Sha256 sha_;
};

}  // namespace vorlix
