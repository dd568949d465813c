// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "platform/line_source.h"

namespace vorlix {

enum class PathKind { Missing, File, Directory };

// What `path` names, tested literally (wildcards are ordinary characters);
// anything that cannot be looked up is Missing.
PathKind probePath(const std::string& path) noexcept;

// Creates one folder level; failures are left for the next open to find.
void createDirectory(const std::string& path) noexcept;

// The device and inode `path` resolves to, if it exists.
std::optional<FileIdentity> identityOf(const std::string& path) noexcept;

// True when `path` can be opened for reading and is not a folder.
bool isReadableFile(const std::string& path) noexcept;

// The part of `path` after its last '/', or the whole path when it has none.
std::string fileNameOf(const std::string& path);

}  // namespace vorlix
