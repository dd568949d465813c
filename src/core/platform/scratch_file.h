// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/system_calls.h"

namespace vorlix {

// An unnamed file for what a run cannot keep in memory: it has no name from
// the start, so nothing is left behind however the process ends, and its
// space is freed when it is closed.
class ScratchFile {
public:
    // Made in the system's temporary folder ($TMPDIR when it names one, else
    // /tmp), or in the open folder `fallback` (-1: none) where that makes no
    // unnamed files; nothing, with errno, when neither does.
    static std::unique_ptr<ScratchFile> open(SystemCalls& calls, int fallback);

    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Writes, or reads, all `size` bytes at `offset`; false once any call
    // failed, and error() then tells why.
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size);
    bool readAt(std::uint64_t offset, void* data, std::size_t size);
    int error() const noexcept { return error_; }

private:
    ScratchFile(SystemCalls& calls, int fd) noexcept : calls_(calls), fd_(fd) {}
    bool fail(int error) noexcept;

    SystemCalls& calls_;
    int fd_;
    int error_ = 0;
};

}  // namespace vorlix
