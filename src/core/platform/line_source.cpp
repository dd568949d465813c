// SPDX-License-Identifier: MIT
#include "platform/line_source.h"

namespace vorlix {

// Hands out a text held in memory line by line, keeping its place between calls.
bool BufferLineSource::nextLine(std::string& line) {
    if (pos_ >= text_.size()) return false;
    const std::size_t lf = text_.find('\n', pos_);
    const std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
    line.assign(text_.substr(pos_, end - pos_));
    // Past the LF: "a\n" leaves pos_ at 2, the size, so no empty last line follows.
    pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
    ++lineNumber_;
    return true;
}

}  // namespace vorlix
