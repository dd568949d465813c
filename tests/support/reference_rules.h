// SPDX-License-Identifier: MIT
#pragma once

// Literal readings of the file rules, written for obviousness rather than
// speed: every split step recounts the quotes of the whole rest. The fuzz
// targets hold the core to these on short inputs.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::reference {

inline bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline std::string trimmed(std::string_view s) {
    while (!s.empty() && isWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && isWhite(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Lines end at LF; the last one may lack it.
inline std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        out.emplace_back(text.substr(0, lf));
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    }
    return out;
}

// Either file read without a UTF-8 byte-order mark at its very start.
inline std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

// A trimmed line that is a comment in either file: "#" first, or a first
// cell in double quotes whose text, trimmed, starts with "#".
inline bool isComment(const std::string& line) {
    if (line.empty()) return false;
    if (line[0] == '#') return true;
    if (line[0] != '"') return false;
    const std::size_t close = line.find('"', 1);
    if (close == std::string::npos) return false;
    const std::string cell = trimmed(line.substr(1, close - 1));
    return !cell.empty() && cell[0] == '#';
}

enum class Step { Field, NoField, Unbalanced };

struct Taken {
    Step step;
    std::string field;
    bool operator==(const Taken&) const = default;
};

// Every step of splitting `line`, up to and including an Unbalanced one.
inline std::vector<Taken> split(std::string_view line) {
    std::vector<Taken> steps;
    std::string rest(line);
    std::size_t columns = 0;
    while (!rest.empty()) {
        const auto q = std::count(rest.begin(), rest.end(), '"');
        if (q == 0) {
            const std::size_t comma = rest.find(',');
            if (comma != std::string::npos) {
                steps.push_back({Step::Field, rest.substr(0, comma)});
                rest = rest.substr(comma + 1);
                ++columns;
            } else if (columns == 0) {
                steps.push_back({Step::NoField, {}});
                rest.clear();
            } else {
                steps.push_back({Step::Field, rest});
                rest.clear();
                ++columns;
            }
        } else if (q % 2 == 1) {
            if (rest == "\"") {
                steps.push_back({Step::NoField, {}});
                rest.clear();
            } else {
                steps.push_back({Step::Unbalanced, {}});
                break;
            }
        } else {
            std::size_t k = 0;
            std::string field;
            bool separator = false;
            std::size_t i = 0;
            for (; i + 1 < rest.size(); ++i) {  // the last byte is never examined
                const char c = rest[i];
                if (c == '"') {
                    ++k;
                } else if (c == ',') {
                    if (k % 2 == 0) {
                        separator = true;
                        break;
                    }
                } else {
                    field += c;
                }
            }
            steps.push_back({Step::Field, trimmed(field)});
            rest = separator ? rest.substr(i + 1) : rest.substr(rest.size() - 1);
            ++columns;
        }
    }
    return steps;
}

inline bool isNumeric(const std::string& field) {
    return !field.empty() && field.find_first_not_of("0123456789.") == std::string::npos;
}

// The C library's own reading; this process never leaves the "C" locale.
inline double decimal(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

// A decimal field holds a number only when it reads as a finite one: 310
// digits read as infinity, which is no number.
inline bool isFiniteDecimal(const std::string& field) { return std::isfinite(decimal(field)); }

inline std::optional<std::int32_t> integer(const std::string& field) {
    std::int64_t value = 0;
    for (char c : field) {
        if (c == '.') break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// No non-number reaches the CAM system: in every record line («nc-cond,»,
// «cal-cond,») each value after the tag is digits, a point and three
// decimals, but the spindle speed (the third of an nc-cond record), which is
// digits alone; a minus sign may lead (only negative operands give one). No
// other line but a work material's holds "inf" or "nan". The first line
// that breaks the rule, if any; text that does not end in CR LF breaks it.
inline std::optional<std::string> firstNonNumberLine(std::string_view text) {
    const auto isDigits = [](std::string_view v) {
        return !v.empty() && v.find_first_not_of("0123456789") == std::string_view::npos;
    };
    while (!text.empty()) {
        const std::size_t eol = text.find("\r\n");
        if (eol == std::string_view::npos) return std::string(text);
        const std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol + 2);
        const bool nc = line.substr(0, 8) == "nc-cond,";
        if (!nc && line.substr(0, 9) != "cal-cond,") {
            const bool named = line.substr(0, 9) == "work-mat=";
            if (!named &&
                (line.find("inf") != std::string_view::npos || line.find("nan") != std::string_view::npos))
                return std::string(line);
            continue;
        }
        std::string_view values = line.substr(line.find(',') + 1);
        for (std::size_t position = 0;; ++position) {
            const std::size_t comma = values.find(',');
            std::string_view v = values.substr(0, comma);
            if (!v.empty() && v.front() == '-') v.remove_prefix(1);
            const std::size_t point = v.find('.');
            const bool ok = nc && position == 2
                                ? isDigits(v)
                                : point != std::string_view::npos && isDigits(v.substr(0, point)) &&
                                      v.size() == point + 4 && isDigits(v.substr(point + 1));
            if (!ok) return std::string(line);
            if (comma == std::string_view::npos) break;
            values.remove_prefix(comma + 1);
        }
    }
    return std::nullopt;
}

// `s` printable for a mismatch report: bytes outside ASCII 0x20-0x7E as \xNN.
inline std::string escaped(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u <= 0x7E && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

}  // namespace vorlix::reference
