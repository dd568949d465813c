// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "history/history_store.h"
#include "platform/file_system.h"
#include "platform/unique_fd.h"

namespace vorlix {

// What became of the file a replacement put aside.
struct KeptVersion {
    bool replaced = false;  // a file stood at the destination and was put aside
    KeepResult result = KeepResult::Off;
    int error = 0;            // errno with Failed
    std::string destination;  // as the history lists it
    std::string id;           // the version, when Kept

    // The user is told once that this replacement cannot be undone.
    bool notKept() const noexcept {
        return replaced && result != KeepResult::Kept && result != KeepResult::Off;
    }
};

// Keeps the file a replacement puts aside as a version of the history. The
// registration comes first: what costs no room (a hard link, a clone) is
// taken on a thread of its own while the new content is written, a copy only
// once the new file is written and synced, just before the rename; a version
// that cannot be made is reported, never a reason to fail the registration.
// The version joins the history only once the rename succeeded. When
// someone else replaced the file meanwhile, the file that really is put aside
// is kept as well.
class HistoryKeeper final : public ReplacedFileKeeper {
public:
    // Without a store (the history cannot be used, `storeError` says why)
    // every file put aside is reported as not kept.
    HistoryKeeper(HistoryStore* store, int storeError, std::string cuttingFile, std::string calculationFile);
    ~HistoryKeeper() override;
    HistoryKeeper(const HistoryKeeper&) = delete;
    HistoryKeeper& operator=(const HistoryKeeper&) = delete;

    void aim(const std::string& destination) override { kept_.destination = destination; }
    void begin(int oldFile) override;
    // Rethrows what the keeping thread threw.
    void beforeRename(int standing, const WrittenFile& written) override;
    void finish(bool replaced) noexcept override;

    // Whether a readable old file of `size` bytes would be kept, asked before
    // anything is replaced: Kept, Off, TooLarge, or Failed when the history
    // cannot be used. Changes nothing.
    KeepResult wouldKeep(std::uint64_t size) const noexcept;

    // Meaningful once finish() was called.
    const KeptVersion& kept() const noexcept { return kept_; }

private:
    KeepRequest request(int file) const { return {file, kept_.destination, cuttingFile_, calculationFile_}; }
    void join() noexcept;

    HistoryStore* store_;
    int storeError_;
    std::string cuttingFile_;
    std::string calculationFile_;
    KeptVersion kept_;
    UniqueFd earlyFile_;                   // the file begin() was given
    std::optional<FileIdentity> early_;    // and what it is
    std::optional<PendingVersion> first_;  // its version
    KeepOutcome firstOutcome_;
    std::optional<PendingVersion> other_;  // of a file put there by someone else meanwhile
    bool keepFirst_ = false;               // first_ is to be committed
    std::exception_ptr thrown_;
    std::jthread worker_;  // last: joined before the members it writes go
};

}  // namespace vorlix
