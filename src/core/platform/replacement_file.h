// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "platform/file_system.h"
#include "platform/system_calls.h"
#include "platform/temporaries.h"
#include "platform/writeback.h"

namespace vorlix {

// 0 when the entry `name` of the open folder `folder` can be replaced by new
// content, else the errno a replacement meets: a folder (EISDIR) or another
// non-regular file (EINVAL) stands there, a regular file without write
// permission, or the folder takes no new file. A symbolic link there can be
// replaced: it is replaced itself. `old` receives the entry (st_mode 0 when
// there is none). The real replacement and the dry run both ask this.
int replacementRefusal(SystemCalls& calls, int folder, const char* name, struct stat* old = nullptr);

// The new content of a destination, written into its folder and put in the
// destination's place on commit, so that the destination holds either its old
// content or the complete new one. While it is written the content is an
// unnamed file of the folder where the file system allows it (nothing to
// leave behind if the process dies); a new destination then gets its name with
// one link, an existing one gets a temporary name ".vorlix-XXXXXX.tmp" just
// before the rename over it. Where unnamed files are refused, the temporary is
// named from the start. A named temporary is held under an flock while it
// lives; one that no process holds is a leftover of a killed run, and the next
// replacement in that folder by the same user removes it.
//
// What the new file keeps of the old one: the permission bits (without
// set-user-ID, set-group-ID and sticky) and a POSIX ACL only from a file the
// running user owns; otherwise it gets what any new file of the folder gets
// (the umask, or the folder's default ACL). The group where the user may set
// it; `user.` extended attributes where the file system takes them. A refused
// mode, group or attribute is no failure. A symbolic link in the
// destination's place is itself replaced: the file it names is never opened.
// Other hard links keep the old content.
class ReplacementFile final : public OutputFile {
public:
    // Prepares to replace `name` in the open folder `folder` (kept open by a
    // copy of its descriptor): nothing, with errno telling why, when
    // replacementRefusal() refuses or the new file cannot be made. A `keeper`
    // (which must outlive the file) is handed the old file once the new one is
    // made, and before the rename the file it then puts aside, under an flock
    // of the folder that other replacements with a keeper take too, so that
    // of two at once each keeps what the other wrote.
    static std::unique_ptr<ReplacementFile> open(int folder, const std::string& name,
                                                 SystemCalls& calls = SystemCalls::real(),
                                                 ReplacedFileKeeper* keeper = nullptr);
    // The same for `target`, its folder opened by path.
    static std::unique_ptr<ReplacementFile> open(const std::string& target,
                                                 SystemCalls& calls = SystemCalls::real());

    ~ReplacementFile() override;  // discards the new content unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool write(std::string_view bytes) override;
    // Through a buffer of 1 MiB.
    bool copies() const noexcept override { return true; }
    bool copyWithin(std::uint64_t from, std::uint64_t length) override;

    // Flushes to disk and puts the new content in the target's place; false on
    // any failure (also a failed sync of the folder after the rename: the new
    // content is then in place but not known to be durable).
    bool commit() override;
    int error() const noexcept override { return error_; }
    int folder() const noexcept override { return folder_; }

private:
    ReplacementFile(SystemCalls& calls, int folder, bool folderSyncable, std::string name,
                    ReplacedFileKeeper* keeper) noexcept
        : calls_(calls),
          folder_(folder),
          folderSyncable_(folderSyncable),
          name_(std::move(name)),
          keeper_(keeper),
          sync_(calls) {}
    bool prepare();
    bool createUnnamed(mode_t mode);
    bool createNamed();
    bool nameUnnamed(const std::string& name);
    void copyExtendedAttributes(const struct stat& old, bool ownFile);
    mode_t newFileMode();
    void removeLeftovers() noexcept;
    int openStanding(const struct stat* expected) noexcept;
    bool lockFolder() noexcept;
    void unlockFolder() noexcept;
    bool holdLock(int operation) noexcept;
    void releaseLock() noexcept;
    // Hands the keeper what the rename will put aside, once, under the folder's lock.
    void keepStanding();
    WrittenFile writtenFile() noexcept;
    void finishKeeping(bool replaced) noexcept;
    void discard() noexcept;
    void closeFolder() noexcept;
    void preallocate() noexcept;
    // Records errno as the first failure.
    void fail() noexcept;

    SystemCalls& calls_;
    int folder_;  // every step happens in this folder, whatever its path names meanwhile
    bool folderSyncable_;
    std::string name_;  // the destination's name in folder_
    ReplacedFileKeeper* keeper_;
    bool keeping_ = false;       // begin() was called, finish() not yet
    bool keptStanding_ = false;  // beforeRename() was called
    bool folderLocked_ = false;
    int fd_ = -1;
    int lock_ = -1;              // holds the temporary's flock from its making to its rename
    std::uint64_t written_ = 0;  // bytes written, where the next write goes
    static constexpr std::uint64_t kPreallocateFrom = std::uint64_t{8} << 20;
    static constexpr std::uint64_t kPreallocateStep = std::uint64_t{64} << 20;
    bool preallocating_ = true;       // until the file system refuses it
    std::uint64_t allocatedEnd_ = 0;  // of the blocks allocated ahead
    static constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
    static constexpr std::size_t kCopyAlign = std::size_t{64} << 10;
    std::unique_ptr<char[]> copyBuffer_;
    std::string temp_;       // the temporary's name in folder_; empty while it has none
    bool replaces_ = false;  // an entry stood at name_ when it was prepared
    mode_t namedMode_ = 0;   // the mode a named temporary gets before the rename; 0: none
    LiveTemporary live_;
    BackgroundSync sync_;  // stopped before fd_ is closed
    bool ok_ = true;
    int error_ = 0;
    bool done_ = false;
};

}  // namespace vorlix
