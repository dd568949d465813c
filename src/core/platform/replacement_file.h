// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/system_calls.h"
#include "platform/temporaries.h"
#include "platform/writeback.h"

namespace vorlix {

// The new content of a destination, written into its folder and put in the
// destination's place by one rename on commit, so that the destination holds
// either its old content or the complete new one. While it is written the
// content is an unnamed file of the folder where the file system allows it
// (nothing to leave behind if the process dies), else a temporary named
// ".vorlix-XXXXXX.tmp"; it gets that name just before the rename.
//
// What the new file keeps of the old one: the permission bits (without
// set-user-ID, set-group-ID and sticky) and a POSIX ACL only from a file the
// running user owns, otherwise what a new file gets; the group where the user
// may set it; `user.` extended attributes where the file system takes them.
// A symbolic link in the destination's place is itself replaced: the file it
// names is never opened. Other hard links keep the old content.
class ReplacementFile final : public OutputFile {
public:
    // Prepares to replace `target`: nothing, with errno telling why, when a
    // folder or another non-regular file stands there, a regular file stands
    // there without write permission, or its folder refuses a new file.
    static std::unique_ptr<ReplacementFile> open(const std::string& target,
                                                 SystemCalls& calls = SystemCalls::real());

    ~ReplacementFile() override;  // discards the new content unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool write(std::string_view bytes) override;

    // Flushes to disk and renames over the target; false on any failure, and
    // then the new content is gone and the target untouched.
    bool commit() override;
    int error() const noexcept override { return error_; }

private:
    ReplacementFile(SystemCalls& calls, int folder, bool folderSyncable, std::string name) noexcept
        : calls_(calls),
          folder_(folder),
          folderSyncable_(folderSyncable),
          name_(std::move(name)),
          sync_(calls) {}
    bool prepare(const std::string& target);
    bool createUnnamed();
    bool createNamed();
    void nameUnnamed();
    void copyExtendedAttributes(const std::string& from, bool ownFile);
    void discard() noexcept;
    void closeFolder() noexcept;
    // Records errno as the first failure.
    void fail() noexcept;

    SystemCalls& calls_;
    int folder_;  // every step happens in this folder, whatever its path names meanwhile
    bool folderSyncable_;
    std::string name_;  // the destination's name in folder_
    int fd_ = -1;
    std::string temp_;  // the temporary's name in folder_; empty while it has none
    LiveTemporary live_;
    BackgroundSync sync_;  // stopped before fd_ is closed
    bool ok_ = true;
    int error_ = 0;
    bool done_ = false;
};

}  // namespace vorlix
