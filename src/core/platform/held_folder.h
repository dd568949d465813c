// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "platform/output_file.h"
#include "platform/replaced_file_keeper.h"

namespace vorlix {

// What stands under a name in a held folder, the link itself when it is one.
struct FolderEntry {
    PathKind kind = PathKind::Missing;     // a symbolic link, wherever it leads, is a File
    std::optional<FileIdentity> identity;  // the entry itself
    std::optional<FileIdentity> named;     // what a link there names, if anything
    int error = 0;                         // why it could not be looked up; 0 for a plain absence
    std::uint64_t size = 0;                // of the entry itself
    std::int64_t modifiedNs = 0;           // its modification time, nanoseconds since 1970
};

// One folder held open from the first look to the last rename: whatever its
// path names meanwhile, every step happens in the folder that was opened.
class HeldFolder {
public:
    virtual ~HeldFolder() = default;
    // The entry `name` (a plain name, no slash), links not followed.
    virtual FolderEntry entry(const std::string& name) = 0;
    // Whether the file `name` (no link) can be opened for reading, asked of
    // this folder: the file a replacement would put aside, not whatever its
    // path names by then.
    virtual bool readable(const std::string& name) = 0;
    // 0 when `name` could be replaced by new content, else the errno a
    // replacement would meet. The one rule of the real run and the dry run.
    virtual int replacementRefusal(const std::string& name) = 0;
    // Prepares to replace `name`, as FileSystem::openReplacement does; with a
    // `keeper`, the file it puts aside is handed to it.
    virtual OpenedOutput openReplacement(const std::string& name, ReplacedFileKeeper* keeper) = 0;
    // The folder written to; differs from the path asked for only where a
    // link on the way led elsewhere.
    virtual const std::string& realPath() const noexcept = 0;
};

// Why a folder was refused beyond what its errno says; the words are the
// catalogue's.
enum class FolderRefusal {
    None,
    ForeignLink,  // a link on the way belongs to another user
};

// A folder reached, or why not: the errno of the step that failed, and for a
// link refused by its owner a reason of its own.
struct FolderHold {
    std::unique_ptr<HeldFolder> folder;
    int error = 0;
    FolderRefusal refusal = FolderRefusal::None;
};

}  // namespace vorlix
