// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlix {

// Takes the fields of one trimmed comma-separated line off its front, with the
// system's own double-quote rules: while the rest of the line holds quotes, a
// field is scanned with quotes dropped, commas inside quotes dropped, and then
// trimmed; without quotes a field is the plain text up to the next comma.
// Keeps a running count of the quotes still ahead, so a whole line splits in
// time linear in its length.
class FieldSplitter {
public:
    enum class Step {
        Field,       // `field` holds the next field
        NoField,     // the rest was consumed without giving a field
        Unbalanced,  // an odd number of quotes is ahead: the line is invalid
    };

    explicit FieldSplitter(std::string_view line) noexcept;

    // True while part of the line has not been split yet.
    bool hasMore() const noexcept { return pos_ < line_.size(); }

    // Takes one step off the rest; call only while hasMore().
    Step next(std::string& field);

    // Fields produced so far on this line.
    std::size_t fieldCount() const noexcept { return fields_; }

    // Whether the last field lost a comma inside quotes, and whether every such
    // comma stood where a thousands separator stands: «"1,234.5"» is one,
    // «"0,8"» and «"1,5"» are not.
    enum class DroppedComma { None, Thousands, NotThousands };
    DroppedComma droppedComma() const noexcept { return dropped_; }
    // Whether the last field's text before its first dropped comma was a lone
    // «0» («"0,800"»): a decimal comma, though it stands where a thousands
    // separator would.
    bool zeroBeforeComma() const noexcept { return zeroBeforeComma_; }

private:
    std::string_view line_;
    std::size_t pos_ = 0;
    std::size_t quotesAhead_ = 0;
    std::size_t fields_ = 0;
    DroppedComma dropped_ = DroppedComma::None;
    bool zeroBeforeComma_ = false;
};

}  // namespace vorlix
