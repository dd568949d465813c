// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vorlix {

// Lines of bytes, each ended by LF (the last may lack it); a CR before the LF
// stays in the line for the trimming to remove.
class LineSource {
public:
    virtual ~LineSource() = default;
    // Fills `line` with the next line; false at the end or after a read error.
    virtual bool nextLine(std::string& line) = 0;
    // Appends the next lines to `text`, each followed by a LF (the last line
    // of a source without its own too), and where each ends, at its LF, to
    // `ends`, while `ends` holds fewer than `maxLines` and `text` fewer than
    // `maxBytes` bytes; false once the source has ended, as nextLine() would
    // tell. The same lines as nextLine() one by one, which this does unless a
    // source reads faster in bulk.
    virtual bool appendLines(std::string& text, std::vector<std::size_t>& ends, std::size_t maxLines,
                             std::size_t maxBytes) {
        std::string line;
        while (ends.size() < maxLines && text.size() < maxBytes) {
            if (!nextLine(line)) return false;
            text.append(line);
            ends.push_back(text.size());
            text.push_back('\n');
        }
        return true;
    }
    // True when reading stopped on an I/O error rather than at the end.
    virtual bool failed() const noexcept = 0;
    // 1-based number of the line last returned.
    std::size_t lineNumber() const noexcept { return lineNumber_; }

protected:
    std::size_t lineNumber_ = 0;
};

}  // namespace vorlix
