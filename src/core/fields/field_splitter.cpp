// SPDX-License-Identifier: MIT
#include "fields/field_splitter.h"

#include <algorithm>

#include "util/ascii.h"

namespace vorlix {

FieldSplitter::FieldSplitter(std::string_view line) noexcept
    : line_(line), quotesAhead_(static_cast<std::size_t>(std::count(line.begin(), line.end(), '"'))) {}

FieldSplitter::Step FieldSplitter::next(std::string& field) {
    field.clear();
    dropped_ = DroppedComma::None;
    zeroBeforeComma_ = false;
    const std::string_view rest = line_.substr(pos_);

    if (quotesAhead_ == 0) {
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            pos_ = line_.size();
            // «label» alone: a line without any separator gives no field at all.
            if (fields_ == 0) return Step::NoField;
            field.assign(rest);
        } else {
            field.assign(rest.substr(0, comma));
            pos_ += comma + 1;
        }
        ++fields_;
        return Step::Field;
    }

    if (quotesAhead_ % 2 == 1) {
        // The closing quote a quoted last field leaves behind: «x,"7"» ends in «"».
        if (rest.size() == 1) {
            pos_ = line_.size();
            quotesAhead_ = 0;
            return Step::NoField;
        }
        return Step::Unbalanced;
    }

    // Quoted path. The last byte of the rest is never examined.
    std::size_t quotes = 0;
    std::size_t i = 0;
    bool separated = false;
    // A thousands separator is followed by exactly three digits and stands
    // before any point: «"1,234.5"», not «"0,8"» nor «"1.5,3"».
    int group = -1;  // digits after the last dropped comma; -1 before one, -2 once past it
    bool anyDropped = false;
    bool thousands = true;
    bool point = false;
    for (; i + 1 < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '"') {
            ++quotes;
        } else if (c == ',') {
            if (quotes % 2 == 0) {
                separated = true;
                break;
            }
            // «"1,234"»: a comma inside quotes is dropped, not kept.
            // «"0,800"»: no number groups its thousands after a lone zero.
            if (!anyDropped) zeroBeforeComma_ = trimView(field) == "0";
            thousands = thousands && !point && (group == -1 || group == 3);
            group = 0;
            anyDropped = true;
        } else {
            field.push_back(c);
            if (c >= '0' && c <= '9') {
                if (group >= 0) ++group;
            } else {
                if (group >= 0) {
                    thousands = thousands && group == 3;
                    group = -2;
                }
                point = point || c == '.';
            }
        }
    }
    if (group >= 0) thousands = thousands && group == 3;
    if (anyDropped) dropped_ = thousands ? DroppedComma::Thousands : DroppedComma::NotThousands;
    quotesAhead_ -= quotes;
    pos_ += separated ? i + 1 : rest.size() - 1;
    const std::string_view trimmed = trimView(field);
    if (trimmed.size() != field.size()) field = std::string(trimmed);
    ++fields_;
    return Step::Field;
}

}  // namespace vorlix
