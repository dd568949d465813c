// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"
#include "platform/file_system.h"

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
// old file is kept on a thread of its own while the new content is written;
// the rename waits for it, so the version is complete before the file is
// replaced. When someone else replaced the file meanwhile, the file that
// really is put aside is kept as well. A replacement that does not happen
// takes its versions with it.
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
    KeepOutcome keep(int file);  // closes `file`
    void join() noexcept;

    HistoryStore* store_;
    int storeError_;
    std::string cuttingFile_;
    std::string calculationFile_;
    KeptVersion kept_;
    std::optional<FileIdentity> early_;  // the file begin() was given
    KeepOutcome earlyOutcome_;
    std::exception_ptr thrown_;
    std::vector<std::string> ids_;  // every version this keeper made
    std::jthread worker_;           // last: joined before the members it writes go
};

}  // namespace vorlix
