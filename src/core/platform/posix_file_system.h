// SPDX-License-Identifier: MIT
#pragma once

#include "platform/file_system.h"
#include "platform/system_calls.h"

namespace vorlix {

// The file system as POSIX calls see it. Paths are taken literally: wildcards
// are ordinary characters.
class PosixFileSystem final : public FileSystem {
public:
    // `calls` makes the writes and the replacement; tests pass failing ones.
    explicit PosixFileSystem(SystemCalls& calls = SystemCalls::real()) noexcept : calls_(calls) {}

    PathKind probe(const std::string& path, int* error = nullptr) const override;
    bool isReadableFile(const std::string& path) const override;
    std::optional<FileIdentity> identity(const std::string& path) const override;
    OpenedInput openForReading(const std::string& path) override;
    void createDirectory(const std::string& path) override;
    OpenedOutput openReplacement(const std::string& target) override;
    FolderHold holdFolder(const std::string& base, const std::vector<std::string>& steps,
                          std::size_t createFrom) override;

private:
    SystemCalls& calls_;
};

}  // namespace vorlix
