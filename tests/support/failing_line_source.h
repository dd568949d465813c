// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "buffer_line_source.h"

namespace vorlix::testing {

// Gives the lines of `text`, then fails as a disk read does.
class LinesThenReadError final : public LineSource {
public:
    explicit LinesThenReadError(std::string text) : text_(std::move(text)), lines_(text_) {}
    bool nextLine(std::string& line) override {
        if (lines_.nextLine(line)) {
            lineNumber_ = lines_.lineNumber();
            return true;
        }
        failed_ = true;
        return false;
    }
    bool failed() const noexcept override { return failed_; }

private:
    std::string text_;
    BufferLineSource lines_;
    bool failed_ = false;
};

}  // namespace vorlix::testing
