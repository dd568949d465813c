// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/output_file.h"

namespace vorlix::stream {

// Hands text on to the output in writes that begin and end on 64 KiB
// boundaries of the file (all but the last): the kernel then keeps the file
// in large pages, and takes such writes a quarter faster than writes of odd
// sizes. Only the odd ends of each text are copied, into one 64 KiB buffer.
// Copies within the file go between the writes, the buffer written first.
class AlignedWriter {
public:
    static constexpr std::size_t kAlign = 64 * 1024;

    // False once a write has failed; later texts are dropped.
    bool write(OutputFile& out, std::string_view text) {
        if (!ok_) return false;
        // What is left to the next boundary from the buffer's start.
        const std::size_t fill = kAlign - static_cast<std::size_t>(handedOn_ % kAlign);
        if (used_ != 0 || text.size() < fill) {
            const std::size_t take = std::min(fill - used_, text.size());
            std::memcpy(buffer_.get() + used_, text.data(), take);
            used_ += take;
            text.remove_prefix(take);
            if (used_ < fill) return true;
            if (!flush(out)) return false;
        } else if (fill != kAlign) {
            if (!hand(out, text.substr(0, fill))) return false;
            text.remove_prefix(fill);
        }
        const std::size_t whole = text.size() / kAlign * kAlign;
        if (whole != 0 && !hand(out, text.substr(0, whole))) return false;
        std::memcpy(buffer_.get(), text.data() + whole, text.size() - whole);
        used_ = text.size() - whole;
        return true;
    }

    // Appends a copy of bytes [from, from + length) of the file.
    bool copy(OutputFile& out, std::uint64_t from, std::uint64_t length) {
        if (!flush(out) || length == 0) return ok_;
        ok_ = out.copyWithin(from, length);
        handedOn_ += length;
        return ok_;
    }

    // Writes what is left; false when any write failed.
    bool flush(OutputFile& out) {
        const std::size_t used = std::exchange(used_, 0);
        return used == 0 ? ok_ : hand(out, {buffer_.get(), used});
    }

    // The file offset the next text goes to.
    std::uint64_t position() const noexcept { return handedOn_ + used_; }

private:
    bool hand(OutputFile& out, std::string_view text) {
        if (ok_) ok_ = out.write(text);
        handedOn_ += text.size();
        return ok_;
    }

    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kAlign);
    std::size_t used_ = 0;
    std::uint64_t handedOn_ = 0;  // bytes given to the output, the offset of the buffer's first
    bool ok_ = true;
};

// Where the regions to copy from lie in the file, as the writer wrote them.
struct Region {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t records = 0;  // in it, when the text is only counted
};

}  // namespace vorlix::stream
