// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/system_calls.h"

namespace vorlix {

// Bytes of a file written between two starts of its writeback.
inline constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool operator==(const ByteRange&) const = default;
};

// The whole steps that a write of the bytes [begin, end) completed; empty
// when the write ended within the step it began in.
ByteRange writebackRange(std::uint64_t begin, std::uint64_t end,
                         std::uint64_t step = kWritebackStep) noexcept;

// Starts, without waiting, the disk writes of the steps that the last write
// to `fd`, of `written` bytes ending at offset `end`, completed, so that the
// fsync before the file is committed finds little left to do. Changes nothing
// else, errno included; its errors are left for that fsync to find.
void startWriteback(int fd, std::uint64_t end, std::size_t written) noexcept;

// Makes what was written durable while more is being written: each time a
// step of bytes has been written since the last time, an fdatasync runs on a
// thread of its own, so the fsync before the commit finds the disk's cache
// nearly empty. A small file never starts the thread. The first failure is
// kept for the commit, since a failed sync reports its error only once.
class BackgroundSync {
public:
    explicit BackgroundSync(SystemCalls& calls, std::uint64_t step = kBackgroundSyncStep) noexcept;
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // From the writing thread, after `bytes` more were written to `fd`.
    void written(int fd, std::size_t bytes) noexcept;
    // Waits for a sync under way and stops the thread; the errno of the first
    // sync that failed, or 0. Call it before the file is closed.
    int finish() noexcept;

    static constexpr std::uint64_t kBackgroundSyncStep = std::uint64_t{32} << 20;

private:
    class Worker;
    SystemCalls& calls_;
    std::uint64_t step_;
    std::uint64_t pending_ = 0;
    std::unique_ptr<Worker> worker_;
};

}  // namespace vorlix
