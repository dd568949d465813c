// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_source.h"

namespace vorlix {

enum class PathKind { Missing, File, Directory };

// Device and inode of a file, to recognise the same file under another name.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// An input file opened for reading, line by line. A file whose size,
// modification time or change time differs at its end from what it was at the
// open, or that gave fewer bytes than it held, was changed while it was read:
// its reading ends as failed().
class InputFile : public LineSource {
public:
    virtual FileIdentity identity() const noexcept = 0;
    // The size in bytes at the open; 0 for a file that does not tell it.
    virtual std::uint64_t size() const noexcept { return 0; }
    // Up to `bytes` bytes from the start of the file, read through the file
    // opened, never by its name again; fewer or none where they cannot be read.
    // Leaves the reading of lines where it is. A file that cannot tell gives none.
    virtual std::string fileStart(std::size_t /*bytes*/) { return {}; }
};

// The new content of a destination. The destination keeps its old content, or
// stays absent, until commit() succeeds; destroying an uncommitted file
// discards what was written.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // False once any write failed; later writes do nothing.
    virtual bool write(std::string_view bytes) = 0;
    // Whether copyWithin() may be called: text that repeats what the file
    // already holds is then copied, not made again.
    virtual bool copies() const noexcept { return false; }
    // Appends a copy of the `length` bytes written from offset `from` on;
    // from + length <= the bytes written. False as write().
    virtual bool copyWithin(std::uint64_t /*from*/, std::uint64_t /*length*/) { return false; }
    // Makes the written content the destination's, durably; false on any
    // failure, and then the destination is as it was.
    virtual bool commit() = 0;
    // The errno of the first call that failed, 0 while none did.
    virtual int error() const noexcept = 0;
    // The open folder the new content is made in, for scratch files beside
    // it where the system's temporary folder takes none; -1 when there is none.
    virtual int folder() const noexcept { return -1; }
};

// What stands under a name in a held folder, the link itself when it is one.
struct FolderEntry {
    PathKind kind = PathKind::Missing;     // a symbolic link, wherever it leads, is a File
    std::optional<FileIdentity> identity;  // the entry itself
    std::optional<FileIdentity> named;     // what a link there names, if anything
    int error = 0;                         // why it could not be looked up; 0 for a plain absence
    std::uint64_t size = 0;                // of the entry itself
    std::int64_t modifiedNs = 0;           // its modification time, nanoseconds since 1970
};

// An input file opened, or the errno that refused it (0 when no system error
// lies behind the refusal: a FIFO where a regular file belongs).
struct OpenedInput {
    std::unique_ptr<InputFile> file;
    int error = 0;
};

// A replacement being prepared, or the errno that refused it.
struct OpenedOutput {
    std::unique_ptr<OutputFile> file;
    int error = 0;
};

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

// One folder held open from the first look to the last rename: whatever its
// path names meanwhile, every step happens in the folder that was opened.
class HeldFolder {
public:
    virtual ~HeldFolder() = default;
    // The entry `name` (a plain name, no slash), links not followed.
    virtual FolderEntry entry(const std::string& name) = 0;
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

// A folder reached, or why not: the errno of the step that failed, and for a
// link refused by its owner a reason of its own.
struct FolderHold {
    std::unique_ptr<HeldFolder> folder;
    int error = 0;
    const char* reason = nullptr;  // a fixed English text, or nothing
};

// The reason a link inside the shared folder is not followed.
inline constexpr char kForeignLinkReason[] = "link owned by another user";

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
    // another's is refused with kForeignLinkReason.
    virtual FolderHold holdFolder(const std::string& base, const std::vector<std::string>& steps,
                                  std::size_t createFrom) = 0;
};

// The part of `path` after its last '/', or the whole path when it has none.
std::string fileNameOf(const std::string& path);
// The folder part of `path`: "." when it has no '/', "/" for a name at the root.
std::string folderOf(const std::string& path);

}  // namespace vorlix
