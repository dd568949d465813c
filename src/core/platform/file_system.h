// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The interfaces of the file operations, one header each; including this one
// gives them all.
#include "platform/file_identity.h"
#include "platform/held_folder.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/replaced_file_keeper.h"

namespace vorlix {

// The file operations of a registration and of the dialog's rules. The
// program uses the POSIX implementation; tests use one in memory.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // What `path` names, taken literally; anything that cannot be looked up
    // is Missing, and `error`, if given, receives why.
    virtual PathKind probe(const std::string& path, int* error = nullptr) const = 0;
    // True when `path` can be opened for reading and is not a folder.
    virtual bool isReadableFile(const std::string& path) const = 0;
    // The file `path` resolves to, if it exists.
    virtual std::optional<FileIdentity> identity(const std::string& path) const = 0;
    // The opened file, or nothing when `path` cannot be opened for reading or
    // is not a regular file (a folder, a FIFO, a device).
    virtual OpenedInput openForReading(const std::string& path) = 0;
    // Creates one folder level; failures are left for the next open to find.
    virtual void createDirectory(const std::string& path) = 0;
    // Prepares to replace `target`; nothing when it cannot be written: a
    // folder or another non-regular file stands there, it exists without write
    // permission, or its folder refuses a new file. A symbolic link at
    // `target` is replaced itself; the file it names is left alone.
    virtual OpenedOutput openReplacement(const std::string& target) = 0;
    // Opens `base`, then each of `steps` inside the last, creating the
    // missing ones from `createFrom` on. A symbolic link on a step is
    // followed only when it belongs to the running user, to root or to the
    // owner of `base` (as the kernel follows links in sticky folders):
    // another's is refused as FolderRefusal::ForeignLink.
    virtual FolderHold holdFolder(const std::string& base, const std::vector<std::string>& steps,
                                  std::size_t createFrom) = 0;
};

// The part of `path` after its last '/', or the whole path when it has none.
std::string fileNameOf(const std::string& path);
// The folder part of `path`: "." when it has no '/', "/" for a name at the root.
std::string folderOf(const std::string& path);

}  // namespace vorlix
