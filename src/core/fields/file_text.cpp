// SPDX-License-Identifier: MIT
#include "fields/file_text.h"

#include "util/ascii.h"

namespace vorlix {

namespace {
// Recognises what a line, a cell or the start of a whole file is when it is not plain
// comma-separated data: comments, spreadsheet errors, byte order marks, stray line ends, other
// separators. wholeFileCause names one cause for the file, and explainedByFileCause then tells
// which notes that cause already accounts for. The functions keep no state and work on views of
// the caller's text, so a returned view lasts only as long as that text.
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
    // Asked before the NUL test below, which marked UTF-16 text would usually meet as well and so
    // get the less exact cause.
    if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") return NoteKind::FileUtf16;
    start = skipByteOrderMark(start);
    const std::size_t lf = start.find('\n');
    const std::string_view first = start.substr(0, lf);
    // UTF-16 without a mark, or a binary file: «T\0O\0O\0L\0».
    if (first.find('\0') != std::string_view::npos) return NoteKind::FileNulBytes;
    // «TOOL_TYPE,ball\rWORK_MAT,S50C\r»: one line to a reader of LF ends.
    for (std::size_t cr = first.find('\r'); cr != std::string_view::npos; cr = first.find('\r', cr + 1)) {
        // The LF is already cut off, so the CR of a CRLF end is the last byte of `first` and does
        // not count; only a CR with other text after it does.
        const std::size_t next = cr + 1;
        if (next < first.size() && first[next] != '\r') return NoteKind::FileCrLineEnds;
    }
    // «sep=;»: Excel's hint line names the separator.
    if (trimView(first) == "sep=;" || trimView(first) == "\"sep=;\"") return NoteKind::FileSemicolonSeparated;
    // «1.0<TAB>20000<TAB>400», «1,5;800;300»: tabs or semicolons on every line
    // that is not a comment, where no line has commas alone; «1.0<TAB>20,000»
    // groups thousands with its commas.
    std::size_t tabbed = 0;
    std::size_t semicolons = 0;
    std::string_view rest = start;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trimView(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty() || isCommentLine(line)) continue;
        const bool tab = line.find('\t') != std::string_view::npos;
        const bool semicolon = line.find(';') != std::string_view::npos;
        // A single line with commas alone settles that the file is comma-separated, whatever the
        // other lines hold. A line with no separator at all, such as a lone label, decides
        // nothing.
        if (!tab && !semicolon && line.find(',') != std::string_view::npos) return std::nullopt;
        if (tab) ++tabbed;
        if (semicolon) ++semicolons;
    }
    // A line holding both counts for both, so a tie goes to tabs: 3 tabbed and 3 semicolon lines
    // give tabs, 2 and 3 give semicolons.
    if (tabbed > 0 && tabbed >= semicolons) return NoteKind::FileTabSeparated;
    if (semicolons > 0) return NoteKind::FileSemicolonSeparated;
    return std::nullopt;
}

bool explainedByFileCause(NoteKind cause, NoteKind kind) noexcept {
    switch (cause) {
    case NoteKind::FileUtf16:
    case NoteKind::FileNulBytes:
    case NoteKind::FileCrLineEnds: return true;  // nothing of such a file reads as its lines
    case NoteKind::FileTabSeparated:
    case NoteKind::FileSemicolonSeparated: break;
    default: return false;
    }
    // Reached only for a wrong separator. A kind not listed here counts as explained, so a new
    // note that has its own cause must be added to the list.
    switch (kind) {
    case NoteKind::ByteOrderMarkInside:
    case NoteKind::CrLineEndsInside:
    case NoteKind::QuotedLineBreak:
    case NoteKind::SpreadsheetErrorLine:
    case NoteKind::CutKeyNotAtStart:
    case NoteKind::CalcBeyondTwelveRows: return false;  // these say something else
    default: return true;
    }
}

namespace {

// Takes off one pair of quotes and the blanks on both sides of it: «" #N/A "» gives «#N/A». The
// size test keeps a lone quote from being taken for a pair.
std::string_view unquotedCell(std::string_view field) noexcept {
    field = trimView(field);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = trimView(field.substr(1, field.size() - 2));
    return field;
}

}  // namespace

bool isSpreadsheetError(std::string_view field) noexcept {
    field = unquotedCell(field);
    // One to three digits must follow: «Err:502» passes, «Err:» and «Err:5022» do not.
    if (field.starts_with("Err:")) {
        const std::string_view code = field.substr(4);
        return !code.empty() && code.size() <= 3 &&
               code.find_first_not_of("0123456789") == std::string_view::npos;
    }
    static constexpr std::string_view kErrors[] = {
        "#VALUE!",       "#N/A",   "#DIV/0!", "#REF!",     "#NAME?", "#NUM!",     "#NULL!",
        "#SPILL!",       "#CALC!", "#FIELD!", "#BLOCKED!", "#BUSY!", "#CONNECT!", "#UNKNOWN!",
        "#GETTING_DATA", "#WERT!", "#NV",     "#BEZUG!",   "#ZAHL!", "#VALEUR!",  "#NOM?",
        "#NOMBRE!",      "#NUL!",  "#N/D",    "#VALOR!",   "#NÚM!",  "#NOMBRE?",  "#¡VALOR!",
    };
    for (std::string_view e : kErrors)
        if (field == e) return true;
    return false;
}

// «#N/A,800» also passes isCommentLine, so a caller that must tell an error from a comment has to
// ask here first.
bool startsWithSpreadsheetError(std::string_view trimmed) noexcept {
    if (trimmed.empty()) return false;
    std::string_view first;
    if (trimmed.front() == '"') {
        const std::size_t close = trimmed.find('"', 1);
        if (close == std::string_view::npos) return false;
        first = trimmed.substr(0, close + 1);
    } else {
        first = trimmed.substr(0, trimmed.find(','));
    }
    return isSpreadsheetError(first);
}

// After one to three leading digits, a point must stand at every fourth place and digits
// everywhere else. «1.234.567» has its first point at 1 and the next at 5; «1234.567» fails
// because its first point is at 4.
bool isDotGroupedInteger(std::string_view field) noexcept {
    const std::size_t point = field.find('.');
    if (point == 0 || point == std::string_view::npos || point > 3) return false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const bool atPoint = i >= point && (i - point) % 4 == 0;
        if (atPoint ? field[i] != '.' : (field[i] < '0' || field[i] > '9')) return false;
    }
    // The last group must be complete: «1.234» leaves 4 characters from the point on and passes,
    // «1.23» leaves 3 and does not.
    return (field.size() - point) % 4 == 0;
}

bool startsWithByteOrderMark(std::string_view raw) noexcept {
    return raw.substr(0, kUtf8Bom.size()) == kUtf8Bom;
}

// A run of CRs is judged by what follows its last one: «a\rb» holds such an end, while «a\r\r\nb»
// and a CR at the very end do not.
bool holdsCrLineEnd(std::string_view trimmed) noexcept {
    for (std::size_t cr = trimmed.find('\r'); cr != std::string_view::npos; cr = trimmed.find('\r', cr + 1))
        if (cr + 1 < trimmed.size() && trimmed[cr + 1] != '\r' && trimmed[cr + 1] != '\n') return true;
    return false;
}

}  // namespace vorlix
