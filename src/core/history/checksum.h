// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

namespace vorlix {

// 64-bit FNV-1a over the bytes fed in order: enough to find a version whose
// bytes changed on disk (in-place edits of a shared inode, bit rot), not a
// defence against someone who forges content on purpose.
class Fnv1a64 {
public:
    void update(std::string_view bytes) noexcept {
        std::uint64_t h = hash_;
        for (const char c : bytes) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001b3ULL;
        }
        hash_ = h;
    }
    std::uint64_t value() const noexcept { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace vorlix
