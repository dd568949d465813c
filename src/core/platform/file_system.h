// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
};

// The new content of a destination. The destination keeps its old content, or
// stays absent, until commit() succeeds; destroying an uncommitted file
// discards what was written.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // False once any write failed; later writes do nothing.
    virtual bool write(std::string_view bytes) = 0;
    // Makes the written content the destination's, durably; false on any
    // failure, and then the destination is as it was.
    virtual bool commit() = 0;
    // The errno of the first call that failed, 0 while none did.
    virtual int error() const noexcept = 0;
};

// The file operations of a registration and of the dialog's rules. The
// program uses the POSIX implementation; tests use one in memory.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // What `path` names, taken literally; anything that cannot be looked up is Missing.
    virtual PathKind probe(const std::string& path) const = 0;
    // True when `path` can be opened for reading and is not a folder.
    virtual bool isReadableFile(const std::string& path) const = 0;
    // The file `path` resolves to, if it exists.
    virtual std::optional<FileIdentity> identity(const std::string& path) const = 0;
    // The opened file, or nothing when `path` cannot be opened for reading or
    // is not a regular file (a folder, a FIFO, a device).
    virtual std::unique_ptr<InputFile> openForReading(const std::string& path) = 0;
    // Creates one folder level; failures are left for the next open to find.
    virtual void createDirectory(const std::string& path) = 0;
    // Prepares to replace `target`; nothing when it cannot be written: a
    // folder or another non-regular file stands there, it exists without write
    // permission, or its folder refuses a new file. A symbolic link at
    // `target` is replaced itself; the file it names is left alone.
    virtual std::unique_ptr<OutputFile> openReplacement(const std::string& target) = 0;

    // The errno of the last probe or open that failed, for the user to read
    // why; 0 when that failure had no system error behind it (a FIFO where a
    // regular file belongs).
    virtual int lastError() const noexcept = 0;
};

// The part of `path` after its last '/', or the whole path when it has none.
std::string fileNameOf(const std::string& path);

}  // namespace vorlix
