// SPDX-License-Identifier: MIT
#include "fields/file_text.h"

#include "util/ascii.h"

namespace vorlix {

namespace {
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
}  // namespace

std::string_view skipByteOrderMark(std::string_view firstLine) noexcept {
    // "CSV UTF-8" of a spreadsheet: «<BOM># factors» would otherwise be data.
    if (firstLine.substr(0, kUtf8Bom.size()) == kUtf8Bom) firstLine.remove_prefix(kUtf8Bom.size());
    return firstLine;
}

bool isCommentLine(std::string_view trimmed) noexcept {
    if (trimmed.empty()) return false;
    if (trimmed.front() == '#') return true;
    if (trimmed.front() != '"') return false;
    // «"# factors, by class",,,,,,»: the quotes must close around the cell.
    const std::size_t close = trimmed.find('"', 1);
    if (close == std::string_view::npos) return false;
    const std::string_view cell = trimView(trimmed.substr(1, close - 1));
    return !cell.empty() && cell.front() == '#';
}

std::optional<NoteKind> wholeFileCause(std::string_view start) noexcept {
    start = start.substr(0, kFileStartBytes);
    if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") return NoteKind::FileUtf16;
    start = skipByteOrderMark(start);
    const std::size_t lf = start.find('\n');
    const std::string_view first = start.substr(0, lf);
    // UTF-16 without a mark, or a binary file: «T\0O\0O\0L\0».
    if (first.find('\0') != std::string_view::npos) return NoteKind::FileNulBytes;
    // «TOOL_TYPE,ball\rWORK_MAT,S50C\r»: one line to a reader of LF ends.
    for (std::size_t cr = first.find('\r'); cr != std::string_view::npos; cr = first.find('\r', cr + 1)) {
        const std::size_t next = cr + 1;
        if (next < first.size() && first[next] != '\r') return NoteKind::FileCrLineEnds;
    }
    // «1.0<TAB>20000<TAB>400»: tabs where every line has no comma.
    std::size_t tabbed = 0;
    std::string_view rest = start;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trimView(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty() || isCommentLine(line)) continue;
        if (line.find(',') != std::string_view::npos) return std::nullopt;
        if (line.find('\t') != std::string_view::npos) ++tabbed;
    }
    if (tabbed > 0) return NoteKind::FileTabSeparated;
    return std::nullopt;
}

}  // namespace vorlix
