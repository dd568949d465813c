// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/line_source.h"

namespace vorlix {

// The lines of text held in memory.
class BufferLineSource final : public LineSource {
public:
    // Keeps a view and no copy, so the text must outlive this object.
    explicit BufferLineSource(std::string_view text) noexcept : text_(text) {}
    bool nextLine(std::string& line) override {
        if (pos_ >= text_.size()) return false;
        const std::size_t lf = text_.find('\n', pos_);
        // A last line without a line feed still counts: "a\nb" gives a and b, while "a\n" gives
        // just a. A carriage return stays in the line.
        const std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
        line.assign(text_.substr(pos_, end - pos_));
        pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
        ++lineNumber_;
        return true;
    }
    bool failed() const noexcept override { return false; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace vorlix
