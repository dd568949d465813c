// SPDX-License-Identifier: MIT
#include "history/history_keeper.h"

#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace vorlix {
namespace {

std::optional<FileIdentity> identityOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

HistoryKeeper::HistoryKeeper(HistoryStore* store, int storeError, std::string cuttingFile,
                             std::string calculationFile)
    : store_(store),
      storeError_(storeError),
      cuttingFile_(std::move(cuttingFile)),
      calculationFile_(std::move(calculationFile)) {}

HistoryKeeper::~HistoryKeeper() { join(); }

void HistoryKeeper::join() noexcept {
    if (worker_.joinable()) worker_.join();
}

KeepOutcome HistoryKeeper::keep(int file) {
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{file};
    KeepOutcome outcome;
    if (store_ == nullptr) {
        outcome.error = storeError_;
        return outcome;
    }
    return store_->keep({file, kept_.destination, cuttingFile_, calculationFile_});
}

KeepResult HistoryKeeper::wouldKeep(std::uint64_t size) const noexcept {
    if (store_ == nullptr) return KeepResult::Failed;
    const HistoryLimits& limits = store_->limits();
    if (limits.versionsPerDestination == 0 || limits.totalBytes == 0) return KeepResult::Off;
    return size > limits.totalBytes ? KeepResult::TooLarge : KeepResult::Kept;
}

void HistoryKeeper::begin(int oldFile) {
    early_ = identityOf(oldFile);
    if (!early_) {
        if (oldFile >= 0) ::close(oldFile);
        return;
    }
    // Reading the whole old file for its checksum costs as much as writing the
    // new one: done beside it, the registration hardly waits for it.
    worker_ = std::jthread([this, oldFile] {
        try {
            earlyOutcome_ = keep(oldFile);
            if (earlyOutcome_.result == KeepResult::Kept) ids_.push_back(earlyOutcome_.id);
        } catch (...) {
            thrown_ = std::current_exception();
        }
    });
}

void HistoryKeeper::beforeRename(int standing, const WrittenFile& written) {
    join();
    if (thrown_) {
        if (standing >= 0) ::close(standing);
        std::rethrow_exception(std::exchange(thrown_, nullptr));
    }
    const std::optional<FileIdentity> now = identityOf(standing);
    if (!now) {
        if (standing >= 0) ::close(standing);
        kept_.replaced = false;  // nothing stands there any more: nothing is put aside
        return;
    }
    kept_.replaced = true;
    KeepOutcome outcome;
    if (now == early_) {
        ::close(standing);
        outcome = earlyOutcome_;
    } else {
        // Replaced by someone else since it was looked at: what the rename puts aside is theirs.
        outcome = keep(standing);
        if (outcome.result == KeepResult::Kept) ids_.push_back(outcome.id);
    }
    kept_.result = outcome.result;
    kept_.error = outcome.error;
    kept_.id = outcome.id;
    if (outcome.result == KeepResult::Kept)
        (void)store_->noteWritten(
            kept_.destination, outcome.id,
            {written.identity.device, written.identity.inode, written.size, written.modifiedNs});
}

void HistoryKeeper::finish(bool replaced) noexcept {
    join();
    if (replaced) return;
    // Never renamed: a version linked to the old file would share the live file's inode.
    for (const std::string& id : ids_) (void)store_->discard(kept_.destination, id);
    ids_.clear();
    kept_ = KeptVersion{{}, KeepResult::Off, 0, kept_.destination, {}};
}

}  // namespace vorlix
