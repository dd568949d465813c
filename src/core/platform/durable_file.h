// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/system_calls.h"
#include "platform/unique_fd.h"

namespace vorlix {

// The steps by which a file becomes durable under its name, every one through
// the seam so that a test can fail any of them. Each returns false (or an
// empty descriptor) with errno set.

// Writes all of `bytes` at the file's offset; a write that takes nothing is EIO.
bool writeAll(SystemCalls& calls, int fd, std::string_view bytes);

// A new file to be named later, made `mode`: unnamed in `folder` where the
// file system allows it, else created as `name` (O_EXCL).
struct NewFile {
    UniqueFd fd;
    bool unnamed = false;
};
NewFile createNewFile(SystemCalls& calls, int folder, const char* name, mode_t mode);

// Gives an unnamed file the name `name` in `folder`, through /proc (an
// unprivileged process cannot link by AT_EMPTY_PATH).
bool linkUnnamed(SystemCalls& calls, int fd, int folder, const char* name);

// A new file `name` in `folder` holding `bytes`, synced before it returns;
// left absent on failure.
bool writeDurableFile(SystemCalls& calls, int folder, const char* name, std::string_view bytes,
                      mode_t mode = 0600);

// A rename within `folder` whose new name is on disk when it returns.
bool renameDurably(SystemCalls& calls, int folder, const char* from, const char* to);
bool syncFolder(SystemCalls& calls, int folder);

// How a file's bytes were copied.
enum class CopyKind { Cloned, Ranged, ReadWrite };

// Copies all of `from` (from its start) into the empty file `to`: a clone
// that shares the blocks where the file system can (btrfs, XFS), else
// copy_file_range, else read and write; the byte count, or nothing with errno.
struct CopiedBytes {
    std::uint64_t size = 0;
    CopyKind kind = CopyKind::ReadWrite;
};
std::optional<CopiedBytes> copyFileContent(SystemCalls& calls, int from, int to);

// The path the system gives the open file or folder `fd` now, read from the
// descriptor and never looked up again by name; nothing where /proc cannot
// tell it or the entry is gone.
std::optional<std::string> pathOfDescriptor(SystemCalls& calls, int fd);

// Reads `fd` from its start to its end through pread, showing each piece.
std::optional<std::uint64_t> readWholeFile(SystemCalls& calls, int fd,
                                           const std::function<void(std::string_view)>& feed);

}  // namespace vorlix
