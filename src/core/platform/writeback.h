// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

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
// of `written` bytes to `fd` completed, so that the fsync before the file is
// committed finds little left to do. Changes nothing else, errno included;
// its errors are left for that fsync to find.
void startWriteback(int fd, std::size_t written) noexcept;

}  // namespace vorlix
