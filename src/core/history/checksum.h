// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vorlix {

// A 64-bit checksum of the bytes fed in order, whatever the pieces: four
// FNV-1a lanes over little-endian 64-bit words (word i of each 32-byte block
// goes to lane i), then byte-wise FNV-1a over the four lanes, the last
// partial block and the length. Four independent multiplications per block
// keep it near memory speed, where byte-wise FNV-1a reads below 1 GB/s. Any
// one changed word changes the result; it finds bytes changed on disk (an
// in-place edit of a shared inode, bit rot), not content forged on purpose.
class Checksum64 {
public:
    static constexpr std::uint64_t kBasis = 0xcbf29ce484222325ULL;
    static constexpr std::uint64_t kPrime = 0x100000001b3ULL;

    void update(std::string_view bytes) noexcept {
        length_ += bytes.size();
        if (pending_ != 0) {
            const std::size_t take = bytes.size() < 32 - pending_ ? bytes.size() : 32 - pending_;
            std::memcpy(block_ + pending_, bytes.data(), take);
            pending_ += take;
            bytes.remove_prefix(take);
            if (pending_ < 32) return;
            mix(block_);
            pending_ = 0;
        }
        while (bytes.size() >= 32) {
            mix(bytes.data());
            bytes.remove_prefix(32);
        }
        std::memcpy(block_, bytes.data(), bytes.size());
        pending_ = bytes.size();
    }

    std::uint64_t value() const noexcept {
        std::uint64_t h = kBasis;
        const auto byte = [&h](unsigned char b) {
            h ^= b;
            h *= kPrime;
        };
        for (const std::uint64_t lane : lanes_)
            for (int shift = 0; shift < 64; shift += 8) byte(static_cast<unsigned char>(lane >> shift));
        for (std::size_t i = 0; i < pending_; ++i) byte(static_cast<unsigned char>(block_[i]));
        for (int shift = 0; shift < 64; shift += 8) byte(static_cast<unsigned char>(length_ >> shift));
        return h;
    }

private:
    void mix(const char* block) noexcept {
        for (int i = 0; i < 4; ++i) {
            std::uint64_t word = 0;
            for (int b = 7; b >= 0; --b) word = word << 8 | static_cast<unsigned char>(block[8 * i + b]);
            lanes_[i] = (lanes_[i] ^ word) * kPrime;
        }
    }

    std::uint64_t lanes_[4] = {kBasis, kBasis ^ 1, kBasis ^ 2, kBasis ^ 3};
    char block_[32] = {};
    std::size_t pending_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace vorlix
