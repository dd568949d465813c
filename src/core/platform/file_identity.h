// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace vorlix {

enum class PathKind { Missing, File, Directory };

// Device and inode of a file, to recognise the same file under another name.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

}  // namespace vorlix
