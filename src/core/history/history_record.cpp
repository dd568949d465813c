// SPDX-License-Identifier: MIT
#include "history/history_record.h"

#include <charconv>
#include <string>

namespace vorlix {

namespace {

// Shared by the writer and the parser, so changing it makes every record already on disk
// unreadable.
constexpr std::string_view kFirstLine = "vorlix-history 1";

// A raw LF would end the line early for the parser, and a raw backslash would be taken for an
// escape. '=' needs none, because the parser splits at the first one.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
}

// Undoes appendEscaped: a backslash followed by the letter n becomes one LF. A backslash at the
// very end, or before any other letter, gives nothing rather than a guess.
std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        if (text[i] == '\\')
            out += '\\';
        else if (text[i] == 'n')
            out += '\n';
        else if (text[i] == 'r')
            out += '\r';
        else
            return std::nullopt;
    }
    return out;
}

// The whole text must be the number: "12x" fails because reading stops before the end, and a value
// too large for the type fails as well. `value` may already be changed when this returns false, so
// callers drop the result.
template <typename Int>
bool parseInt(std::string_view text, Int& value, int base = 10) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc{} && end == text.data() + text.size();
}

// "inode:modified:changed", each in decimal.
std::optional<VersionSeal> parseSeal(std::string_view text) {
    VersionSeal seal;
    const auto first = text.find(':');
    // Without a first colon the second search is skipped, as npos + 1 would wrap to 0. In
    // "7:100:200" the colons stand at 1 and 5, so the middle part is the 3 characters from 2. A
    // fourth part fails with the last number.
    const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos || !parseInt(text.substr(0, first), seal.inode) ||
        !parseInt(text.substr(first + 1, second - first - 1), seal.modifiedNs) ||
        !parseInt(text.substr(second + 1), seal.changedNs))
        return std::nullopt;
    return seal;
}

}  // namespace

// Writes each key that parseHistoryRecord demands exactly once; a line added or dropped here must
// be matched there.
std::string formatHistoryRecord(const HistoryRecord& record) {
    // Padded to 16 digits because the parser accepts no other length: 0x1f is written as fourteen
    // zeros and "1f".
    char hex[17] = {};
    const auto end = std::to_chars(hex, hex + 16, record.checksum, 16).ptr;
    const std::string checksum =
        std::string(static_cast<std::size_t>(16 - (end - hex)), '0') + std::string(hex, end);
    std::string out(kFirstLine);
    out += "\ndestination=";
    appendEscaped(out, record.destination);
    out += "\ntime=" + std::to_string(record.timeNs);
    out += "\nsize=" + std::to_string(record.size);
    // Just one of the three is written, as they share one bit in the parser. A known sum goes
    // before a seal, and the older checksum is the last resort.
    if (!record.sha256.empty())
        out += "\nsha256=" + record.sha256;
    else if (record.seal)
        out += "\nsealed=" + std::to_string(record.seal->inode) + ":" +
               std::to_string(record.seal->modifiedNs) + ":" + std::to_string(record.seal->changedNs);
    else
        out += "\nchecksum64=" + checksum;
    out += "\ncutting=";
    appendEscaped(out, record.cuttingFile);
    out += "\ncalculation=";
    appendEscaped(out, record.calculationFile);
    // The final LF is needed: the parser refuses a last line without one, which is how a record
    // cut short is noticed.
    out += record.linked ? "\nkept=link\n" : "\nkept=copy\n";
    return out;
}

// The lines may come in any order. What is read goes into a local record, so a failure halfway
// hands nothing to the caller.
std::optional<HistoryRecord> parseHistoryRecord(std::string_view text) {
    // The LF is part of the comparison, so a longer first line that merely begins the same way is
    // refused.
    if (text.substr(0, kFirstLine.size() + 1) != std::string(kFirstLine) + "\n") return std::nullopt;
    text.remove_prefix(kFirstLine.size() + 1);
    HistoryRecord record;
    unsigned seen = 0;
    // False for a key seen before: its branch is then not taken, no other matches, and `ok` stays
    // false, which refuses the record.
    const auto once = [&seen](unsigned bit) {
        if (seen & bit) return false;
        seen |= bit;
        return true;
    };
    while (!text.empty()) {
        const auto eol = text.find('\n');
        if (eol == std::string_view::npos) return std::nullopt;  // a record ends with its last line
        const std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol + 1);
        // The first '=' splits the line, so a path may contain more of them.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        bool ok = false;
        if (key == "destination" && once(1)) {
            auto v = unescape(value);
            // The destination may not be empty, while the cutting and calculation paths below may.
            ok = v && !v->empty();
            if (ok) record.destination = std::move(*v);
        } else if (key == "time" && once(2)) {
            ok = parseInt(value, record.timeNs);
        } else if (key == "size" && once(4)) {
            ok = parseInt(value, record.size);
        } else if (key == "checksum64" && once(8)) {
            ok = value.size() == 16 && parseInt(value, record.checksum, 16);
        } else if (key == "sha256" && once(8)) {
            // Only lowercase digits pass, so one sum has one spelling and can be compared as text.
            ok = value.size() == 64 && value.find_first_not_of("0123456789abcdef") == std::string_view::npos;
            if (ok) record.sha256 = std::string(value);
        } else if (key == "sealed" && once(8)) {
            record.seal = parseSeal(value);
            ok = record.seal.has_value();
        } else if (key == "cutting" && once(16)) {
            auto v = unescape(value);
            ok = v.has_value();
            if (ok) record.cuttingFile = std::move(*v);
        } else if (key == "calculation" && once(32)) {
            auto v = unescape(value);
            ok = v.has_value();
            if (ok) record.calculationFile = std::move(*v);
        } else if (key == "kept" && once(64)) {
            ok = value == "link" || value == "copy";
            record.linked = value == "link";
        }
        if (!ok) return std::nullopt;
    }
    // 127 is 1+2+4+8+16+32+64, one bit for each required line. "checksum64", "sha256" and "sealed"
    // share 8, so exactly one of them must be there.
    if (seen != 127) return std::nullopt;
    return record;
}

namespace {
// Differs from the record's first line, so neither file can be parsed as the other.
constexpr std::string_view kWrittenFirstLine = "vorlix-written 1";
}  // namespace

std::string formatWrittenStamp(const WrittenStamp& stamp) {
    std::string out(kWrittenFirstLine);
    out += "\ndevice=" + std::to_string(stamp.device);
    out += "\ninode=" + std::to_string(stamp.inode);
    out += "\nsize=" + std::to_string(stamp.size);
    out += "\nmodified=" + std::to_string(stamp.modifiedNs) + "\n";
    return out;
}

// Keeps the same rules as parseHistoryRecord: any order, no key twice, none unknown, and each line
// ended by LF.
std::optional<WrittenStamp> parseWrittenStamp(std::string_view text) {
    if (text.substr(0, kWrittenFirstLine.size() + 1) != std::string(kWrittenFirstLine) + "\n")
        return std::nullopt;
    text.remove_prefix(kWrittenFirstLine.size() + 1);
    WrittenStamp stamp;
    unsigned seen = 0;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        if (eol == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol + 1);
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        // The target's own type decides what parses: "-5" is accepted for the signed modified time
        // and refused for the unsigned fields.
        const auto field = [&](unsigned bit, auto& target) {
            if (seen & bit) return false;
            seen |= bit;
            return parseInt(value, target);
        };
        bool ok = false;
        if (key == "device")
            ok = field(1, stamp.device);
        else if (key == "inode")
            ok = field(2, stamp.inode);
        else if (key == "size")
            ok = field(4, stamp.size);
        else if (key == "modified")
            ok = field(8, stamp.modifiedNs);
        if (!ok) return std::nullopt;
    }
    // 15 is 1+2+4+8: all four lines were there.
    if (seen != 15) return std::nullopt;
    return stamp;
}

}  // namespace vorlix
