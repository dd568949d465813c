// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

namespace vorlix {

// Lines of bytes, each ended by LF (the last may lack it); a CR before the LF
// stays in the line for the trimming to remove.
class LineSource {
public:
    virtual ~LineSource() = default;
    // Fills `line` with the next line; false at the end or after a read error.
    virtual bool nextLine(std::string& line) = 0;
    // True when reading stopped on an I/O error rather than at the end.
    virtual bool failed() const noexcept = 0;
    // 1-based number of the line last returned.
    std::size_t lineNumber() const noexcept { return lineNumber_; }

protected:
    std::size_t lineNumber_ = 0;
};

}  // namespace vorlix
