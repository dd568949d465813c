// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vorlix {

// A file written beside its destination and renamed over it only on commit,
// so the destination holds either its old content or the complete new one.
class ReplacementFile {
public:
    // Prepares to replace `target`: nothing when the target is a folder or
    // another non-regular file, exists without write permission, or its folder
    // refuses a new file. A symbolic link is followed to the file it names.
    static std::unique_ptr<ReplacementFile> open(const std::string& target);

    ~ReplacementFile();  // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // False once any write failed; later writes do nothing.
    bool write(std::string_view bytes);

    // Flushes to disk and renames over the target; false on any failure, and
    // then the temporary file is gone and the target untouched.
    bool commit();

private:
    ReplacementFile(int fd, std::string target, std::string temp) noexcept
        : fd_(fd), target_(std::move(target)), temp_(std::move(temp)) {}
    void discard() noexcept;

    int fd_;
    std::string target_;
    std::string temp_;
    bool ok_ = true;
    bool done_ = false;
};

}  // namespace vorlix
