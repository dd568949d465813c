// SPDX-License-Identifier: MIT
#include "history/history_keeper.h"

#include <cerrno>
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

KeepResult HistoryKeeper::wouldKeep(std::uint64_t size) const noexcept {
    return store_ == nullptr ? KeepResult::Failed : store_->wouldKeep(size);
}

void HistoryKeeper::begin(int oldFile) {
    earlyFile_.reset(oldFile);
    early_ = identityOf(oldFile);
    if (!early_ || store_ == nullptr) return;
    // A link's checksum reads the whole old file, as long as writing the new
    // one: done beside it, the registration hardly waits for it. Nothing here
    // takes room a copy would take.
    worker_ = std::jthread([this] {
        try {
            first_ = store_->start(request(earlyFile_.get()), false, firstOutcome_);
        } catch (...) {
            thrown_ = std::current_exception();
        }
    });
}

void HistoryKeeper::beforeRename(int standingFile, const WrittenFile& written) {
    UniqueFd standing(standingFile >= 0 ? standingFile : -1);
    join();
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
    if (standingFile == -1) {
        kept_.replaced = false;  // nothing stands there any more: nothing is put aside
        return;
    }
    kept_.replaced = true;
    if (standingFile == kStandingUnreadable) {
        // A file that cannot be read (no permission, no descriptor left) is replaced all the same, and said
        // so.
        kept_.result = KeepResult::Failed;
        kept_.error = errno != 0 ? errno : EACCES;
        return;
    }
    if (store_ == nullptr) {
        kept_.result = KeepResult::Failed;
        kept_.error = storeError_;
        return;
    }
    const WrittenStamp stamp{written.identity.device, written.identity.inode, written.size,
                             written.modifiedNs};
    PendingVersion* version = nullptr;
    KeepOutcome outcome = firstOutcome_;
    if (identityOf(standing.get()) == early_) {
        // Not started early (no store then, or it failed): started now, a copy allowed.
        if (!first_ && outcome.result == KeepResult::Failed)
            first_ = store_->start(request(standing.get()), true, outcome);
        version = first_ ? &*first_ : nullptr;
    } else {
        // Replaced by someone else since it was looked at: what the rename puts aside is theirs,
        // and the file first looked at is kept as well.
        if (first_ && store_->complete(*first_, earlyFile_.get(), std::nullopt)) keepFirst_ = true;
        other_ = store_->start(request(standing.get()), true, outcome);
        version = other_ ? &*other_ : nullptr;
    }
    if (version == nullptr) {
        kept_.result = outcome.result;
        kept_.error = outcome.error;
        return;
    }
    if (!store_->complete(*version, standing.get(), stamp)) {
        kept_.result = KeepResult::Failed;
        kept_.error = errno;
        if (first_ && version == &*first_)
            first_.reset();
        else
            other_.reset();
        return;
    }
    if (version == (first_ ? &*first_ : nullptr)) keepFirst_ = true;
    kept_.result = KeepResult::Kept;
}

void HistoryKeeper::finish(bool replaced) noexcept {
    join();
    thrown_ = nullptr;
    earlyFile_.reset();
    if (!replaced) {
        // Never renamed: no version of a file that was not put aside.
        first_.reset();
        other_.reset();
        kept_ = KeptVersion{{}, KeepResult::Off, 0, kept_.destination, {}};
        return;
    }
    if (!kept_.replaced || kept_.result != KeepResult::Kept) return;
    try {
        KeepOutcome outcome;
        if (first_ && keepFirst_) outcome = store_->commit(*first_);
        if (other_) outcome = store_->commit(*other_);
        kept_.result = outcome.result;
        kept_.error = outcome.error;
        kept_.id = outcome.id;
    } catch (...) {
        kept_.result = KeepResult::Failed;  // no memory to commit: the registration stands all the same
        kept_.error = ENOMEM;
    }
    first_.reset();
    other_.reset();
}

}  // namespace vorlix
