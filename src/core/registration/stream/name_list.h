// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::stream {

// The work-material names of a block in one text with their ends: some 23
// bytes a name, where a string each took 32 and a list of them doubled.
class NameList {
public:
    void add(std::string_view name) {
        text_.append(name);
        ends_.push_back(text_.size());
    }
    bool empty() const noexcept { return ends_.empty(); }
    std::size_t size() const noexcept { return ends_.size(); }
    std::string_view operator[](std::size_t i) const noexcept {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }
    // Keeps the room of an ordinary line of names for the next block.
    void clear() noexcept {
        if (ends_.size() > kKeptNames) {
            std::string().swap(text_);
            std::vector<std::size_t>().swap(ends_);
        }
        text_.clear();
        ends_.clear();
    }

private:
    static constexpr std::size_t kKeptNames = 1024;
    std::string text_;
    std::vector<std::size_t> ends_;
};

}  // namespace vorlix::stream
