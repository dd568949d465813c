// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vorlix {

// What a dry run would have written to one condition file.
struct DryRunWrite {
    std::string target;
    bool replaces = false;     // a file stood there: on disk, or written earlier in the run
    std::size_t sections = 0;  // "[COND]" lines
    std::size_t records = 0;   // "nc-cond" and "cal-cond" lines
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
    bool operator==(const DryRunWrite&) const = default;
};

// A file system that lets a registration run to its end and changes nothing:
// probes and reads go to `files`; a created folder and a committed file are
// only remembered, so that later probes of the same run see them; a
// replacement counts what it is given, or is told what the text holds
// without it being made. Whether a folder or a file could be
// written is asked of the system (write permission for this process), so
// `files` must show the real disk; a refusal that only the write itself can
// tell (a full disk, a rename the folder forbids) goes unseen.
class DryRunFileSystem final : public FileSystem {
public:
    explicit DryRunFileSystem(FileSystem& files) noexcept : files_(files) {}

    PathKind probe(const std::string& path, int* error = nullptr) const override;
    bool isReadableFile(const std::string& path) const override { return files_.isReadableFile(path); }
    std::optional<FileIdentity> identity(const std::string& path) const override;
    OpenedInput openForReading(const std::string& path) override { return files_.openForReading(path); }
    void createDirectory(const std::string& path) override;
    OpenedOutput openReplacement(const std::string& target) override;
    // The folders that exist are held through `files`, so the dry run meets
    // the links and refusals the real run meets; the missing ones it would
    // make are remembered.
    FolderHold holdFolder(const std::string& base, const std::vector<std::string>& steps,
                          std::size_t createFrom) override;

    // Every replacement committed so far, in order.
    const std::vector<DryRunWrite>& writes() const noexcept { return writes_; }

private:
    class Output;
    class Folder;
    // 0 when `target` could be replaced, else the errno a real replacement would meet.
    int replacementError(const std::string& target) const;

    FileSystem& files_;
    std::set<std::string> folders_;
    std::set<std::string> written_;
    std::vector<DryRunWrite> writes_;
};

}  // namespace vorlix
