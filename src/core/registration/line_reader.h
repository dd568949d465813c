// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/line_source.h"
#include "registration/cutting_condition.h"

namespace vorlix {

// One line of a cutting-condition file as the reading rules see it.
struct ReadLine {
    std::size_t number = 0;            // 1-based
    std::string_view text;             // trimmed; valid until the next call of next()
    LineKind kind = LineKind::Skip;    // classifyLine of the text
    RowParse parse = RowParse::NoRow;  // parseCuttingRow of a cutting-data line
    CuttingRow row;                    // its row, when parse is Row
};

// The lines of a cutting-condition file, read in chunks by the caller's
// thread and classified and parsed ahead on a few worker threads while the
// caller takes them in order. It yields the lines, kinds and rows that
// trimming, classifyLine and parseCuttingRow give one line at a time; it only
// reads the source further ahead.
class LineReader {
public:
    // `workers`: threads that parse besides the caller's, at most three;
    // negative: one for every four processors this process may use beyond
    // the first (none on fewer than five).
    explicit LineReader(LineSource& source, int workers = -1, std::size_t linesPerChunk = 4096);
    ~LineReader();  // stops the workers
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line; false at the end of the source or after a read error.
    bool next(ReadLine& line);
    // True when reading stopped on an I/O error rather than at the end.
    bool failed() const noexcept;

private:
    class State;
    std::unique_ptr<State> state_;
};

}  // namespace vorlix
