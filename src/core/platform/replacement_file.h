// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/system_calls.h"

namespace vorlix {

// A file written beside its destination and renamed over it only on commit,
// so the destination holds either its old content or the complete new one.
class ReplacementFile final : public OutputFile {
public:
    // Prepares to replace `target`: nothing, with errno telling why, when the
    // target is a folder or another non-regular file, exists without write
    // permission, or its folder refuses a new file. A symbolic link is
    // followed to the file it names.
    static std::unique_ptr<ReplacementFile> open(const std::string& target,
                                                 SystemCalls& calls = SystemCalls::real());

    ~ReplacementFile() override;  // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool write(std::string_view bytes) override;

    // Flushes to disk and renames over the target; false on any failure, and
    // then the temporary file is gone and the target untouched.
    bool commit() override;
    int error() const noexcept override { return error_; }

private:
    ReplacementFile(SystemCalls& calls, int fd, std::string target, std::string temp) noexcept
        : calls_(calls), fd_(fd), target_(std::move(target)), temp_(std::move(temp)) {}
    void discard() noexcept;
    // Records errno as the first failure.
    void fail() noexcept;

    SystemCalls& calls_;
    int fd_;
    std::string target_;
    std::string temp_;
    bool ok_ = true;
    int error_ = 0;
    bool done_ = false;
};

}  // namespace vorlix
