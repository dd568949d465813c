// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>

// The names of a replacement's temporaries, shared by its two sources.
namespace vorlix::temporary_names {

inline constexpr int kNameAttempts = 100;

// ".vorlix-XXXXXX.tmp": short whatever the destination's name, and plainly
// this program's when a killed run leaves one behind.
std::string temporaryName();
bool isTemporaryName(std::string_view name) noexcept;
inline bool sameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace vorlix::temporary_names
