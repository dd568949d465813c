// SPDX-License-Identifier: MIT
// The calculation reader, the cutting-condition line rules and the line
// reader on arbitrary bytes: nothing may crash, and every outcome must equal
// the literal reading; and a registration of them writes numbers only.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calc_table.h"
#include "calc/calculation_reader.h"
#include "buffer_line_source.h"
#include "catalogue/note_texts.h"
#include "fields/file_text.h"
#include "fields/quoted_span.h"
#include "reference_notes.h"
#include "reference_rules.h"
#include "fake_file_system.h"
#include "registration/cutting_condition.h"
#include "registration/line_reader.h"
#include "registration/registration.h"

namespace {

namespace ref = vorlix::reference;

// Longest text tried, 16,384 bytes. Each input goes through all four checks, some of which read it
// several times, so the bound limits the cost of one run.
constexpr std::size_t kMaxInput = 1 << 14;

// The text is escaped before printing, so control bytes in it stay readable. The abort is what
// makes the fuzzer record the input as a crash.
[[noreturn]] void fail(const char* what, std::string_view line) {
    std::fprintf(stderr, "mismatch: %s on line [%s]\n", what, ref::escaped(line).c_str());
    std::abort();
}

// Builds the table and outcome to expect by splitting each line with the reference rules and
// keeping a mark per value. The table is reset first, so nothing from an earlier reading survives.
// An unbalanced quote ends the reading with the values taken so far left in the table and the
// flags not yet worked out.
vorlix::CalcReadOutcome referenceCalculation(std::string_view text, vorlix::CalcTable& table) {
    table = {};
    // One list per data row, holding 1 for a usable number and 0 for anything else, in column
    // order.
    std::array<std::vector<int>, vorlix::kCalcRows> rowPresence;
    std::size_t lineNumber = 0;
    std::size_t row = 0;
    for (const std::string& raw : ref::lines(ref::withoutByteOrderMark(text))) {
        ++lineNumber;
        const std::string line = ref::trimmed(raw);
        if (line.empty() || ref::isComment(line)) continue;
        // Blank lines and comments advance lineNumber but not row: a failure is reported by its
        // place in the text, a value is stored by its place among the data lines.
        ++row;
        std::size_t column = 0;
        for (const ref::Taken& t : ref::split(line)) {
            if (t.step == ref::Step::Unbalanced) return {vorlix::CalcResult::Invalid, lineNumber};
            if (t.step != ref::Step::Field) continue;
            ++column;
            // Field 1 is the row's label, and fields 2 to 7 are columns 1 to 6. Fields and rows
            // beyond the table are passed over but still walked, so an unbalanced quote in a
            // thirteenth row rejects the file too.
            if (column < 2 || column > 7 || row > 12) continue;
            std::vector<int>& marks = rowPresence[row - 1];
            // A field that is no finite number still pushes a mark, because a mark's position is
            // its column. With fields «label,1.5,x,2» the marks are 1, 0, 1; without the 0, the 2
            // would count for column 2.
            if (!ref::isNumeric(t.field) || !ref::isFiniteDecimal(t.field)) {
                marks.push_back(0);
                continue;
            }
            table.column(static_cast<int>(column - 1)).values[row - 1] = ref::decimal(t.field);
            marks.push_back(1);
        }
    }
    // Short rows and absent rows are padded with 0, so the sums below can index six marks in each
    // row and a missing value counts as unusable.
    for (std::vector<int>& marks : rowPresence) marks.resize(6, 0);
    bool anyUsable = false;
    for (std::size_t c = 0; c < 6; ++c) {
        int nc = 0;
        int cal = 0;
        // The eighth row counts in both sums: rows 1 to 8 make up nc, rows 8 to 12 make up cal. A
        // column with numbers in rows 8 to 12 alone has nc 1 and cal 5, so it is complete for cal
        // and still makes the file usable.
        for (std::size_t r = 0; r < 8; ++r) nc += rowPresence[r][c];
        for (std::size_t r = 7; r < 12; ++r) cal += rowPresence[r][c];
        vorlix::CalcColumn& col = table.columns[c];
        col.ncRowsComplete = nc == 8 ? 1 : 0;
        col.calRowsComplete = cal == 5 ? 1 : 0;
        col.processClass = vorlix::kProcessClassOfColumn[c];
        anyUsable = anyUsable || col.ncRowsComplete == 1 || col.calRowsComplete == 1;
    }
    return {anyUsable ? vorlix::CalcResult::Loaded : vorlix::CalcResult::Invalid, 0};
}

void checkCalculation(std::string_view text) {
    vorlix::BufferLineSource source(text);
    vorlix::CalcTable table;
    const vorlix::CalcReadOutcome outcome = vorlix::readCalculationLines(source, table);
    vorlix::CalcTable expectedTable;
    const vorlix::CalcReadOutcome expected = referenceCalculation(text, expectedTable);
    if (outcome.result != expected.result) fail("calculation result", text);
    if (outcome.line != expected.line) fail("calculation failure line", text);
    // Compared even when the result is Invalid, so what a rejected file leaves in the table must
    // match as well.
    if (!(table == expectedTable)) fail("calculation table", text);

    // Noting changes nothing that is read, and keeps its bound.
    vorlix::BufferLineSource again(text);
    vorlix::CalcTable noted;
    // A limit of four is low enough for small inputs to reach it, which puts the bound itself
    // under test.
    vorlix::NoteCollector notes(4);
    const vorlix::CalcReadOutcome withNotes = vorlix::readCalculationLines(again, noted, notes);
    if (withNotes.result != outcome.result || withNotes.line != outcome.line || !(noted == table))
        fail("calculation with notes", text);
    if (notes.kept().size() > 4) fail("note bound", text);
    for (const vorlix::ReadingNote& note : notes.notes()) {
        if (note.text.size() > vorlix::kMaxNoteText) fail("note text", note.text);
        (void)vorlix::noteText(vorlix::Language::Japanese, note);
    }
    (void)vorlix::wholeFileCause(text);
}

// The order of the tests decides: a line holding both keys is a tool type. A key counts anywhere
// in the line, and whatever matches nothing is cutting data, however malformed.
vorlix::LineKind referenceKind(const std::string& line) {
    if (line.empty() || ref::isComment(line)) return vorlix::LineKind::Skip;
    if (line.find("TOOL_TYPE") != std::string::npos) return vorlix::LineKind::ToolType;
    if (line.find("WORK_MAT") != std::string::npos) return vorlix::LineKind::WorkMaterial;
    return vorlix::LineKind::CuttingData;
}

// What follows a key: the key's length in bytes removed, then every leading comma.
std::string afterKey(const std::string& line, std::size_t keyLength) {
    // The length is cut from the start of the line, wherever the key stands. «xTOOL_TYPE,ball»
    // loses nine bytes and leaves «E,ball», so its tool type is «E».
    std::string rest = line.size() > keyLength ? line.substr(keyLength) : std::string{};
    while (!rest.empty() && rest[0] == ',') rest.erase(0, 1);
    return rest;
}

std::string referenceToolType(const std::string& line) {
    std::string rest = afterKey(line, 9);
    const std::size_t comma = rest.find(',');
    if (comma != std::string::npos) rest.resize(comma);
    return ref::trimmed(rest);
}

// Names are split at plain commas, so quotes do not protect a comma. Empty pieces are dropped, and
// a piece with a quote or a byte outside printable ASCII is dropped whole rather than cleaned.
std::vector<std::string> referenceNames(const std::string& line) {
    std::vector<std::string> names;
    std::string rest = afterKey(line, 8);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string name = ref::trimmed(rest.substr(0, comma));
        rest = comma == std::string::npos ? std::string{} : rest.substr(comma + 1);
        bool accepted = !name.empty();
        for (char c : name) {
            const auto u = static_cast<unsigned char>(c);
            accepted = accepted && u >= 0x20 && u <= 0x7E && c != '"';
        }
        // The cut to 15 bytes comes after the test, so a bad byte in position 16 or later still
        // drops the name.
        if (accepted) names.push_back(name.substr(0, 15));
    }
    return names;
}

// %a prints a double exactly, so two events are equal only when the numbers agree to the last bit;
// a rounded decimal form could hide a small difference.
std::string rowEvent(const vorlix::CuttingRow& row) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "row %a %d %a", row.diameter, row.spindleSpeed, row.feedRate);
    return buf;
}

std::string lineEvent(std::size_t number, std::string_view text, vorlix::LineKind kind) {
    return "line " + std::to_string(number) + " " + std::to_string(static_cast<int>(kind)) + " " +
           std::string(text);
}

// Every step is taken, even after the row: a later quote could still be unbalanced.
vorlix::RowParse referenceRow(const std::string& line, vorlix::CuttingRow& row) {
    bool haveRow = false;
    std::size_t n = 0;
    for (const ref::Taken& t : ref::split(line)) {
        if (t.step == ref::Step::Unbalanced) return vorlix::RowParse::UnbalancedQuote;
        if (t.step != ref::Step::Field) continue;
        // Fields after the third carry no data, but the loop goes on through them to find an
        // unbalanced quote.
        if (++n > 3) continue;
        // A bad field among the first three ends the line at once, so a quote left open after it
        // is not reported: the earlier fault decides the result.
        if (!ref::isNumeric(t.field)) return vorlix::RowParse::NoRow;
        // The second field is exempt because it is read as an integer, and ref::integer refuses on
        // its own what it cannot represent.
        if (n != 2 && !ref::isFiniteDecimal(t.field)) return vorlix::RowParse::NoRow;
        if (n == 1) row.diameter = ref::decimal(t.field);
        if (n == 2) {
            const auto speed = ref::integer(t.field);
            if (!speed) return vorlix::RowParse::NoRow;
            row.spindleSpeed = *speed;
        }
        if (n == 3) {
            row.feedRate = ref::decimal(t.field);
            haveRow = true;
        }
    }
    // Fewer than three fields also end here as NoRow, with row possibly part-filled; callers may
    // use row only after Row.
    return haveRow ? vorlix::RowParse::Row : vorlix::RowParse::NoRow;
}

void checkCuttingLines(std::string_view text) {
    vorlix::BufferLineSource source(text);
    std::string raw;
    const std::vector<std::string> expectedLines = ref::lines(text);
    std::size_t index = 0;
    while (source.nextLine(raw)) {
        if (index >= expectedLines.size() || raw != expectedLines[index]) fail("line source", raw);
        ++index;
        const std::string line = ref::trimmed(raw);

        if (vorlix::classifyLine(line) != referenceKind(line)) fail("classifyLine", line);
        // Every rule runs on every line, whatever its kind: none may crash.
        if (vorlix::toolTypeValue(line) != referenceToolType(line)) fail("toolTypeValue", line);

        // The entry already in the list shows that the function appends and leaves earlier names
        // alone.
        std::vector<std::string> names{"kept"};
        vorlix::appendWorkMaterialNames(line, names);
        std::vector<std::string> expectedNames = referenceNames(line);
        expectedNames.insert(expectedNames.begin(), "kept");
        if (names != expectedNames) fail("appendWorkMaterialNames", line);

        // Both rows start from the same marker values, so a field that the parser leaves unset
        // while reporting Row shows up as a difference.
        const vorlix::CuttingRow untouched{-1.0, -1, -1.0};
        vorlix::CuttingRow row = untouched;
        vorlix::CuttingRow expectedRow = untouched;
        const vorlix::RowParse parsed = vorlix::parseCuttingRow(line, row);
        const vorlix::RowParse expected = referenceRow(line, expectedRow);
        if (parsed != expected) fail("parseCuttingRow result", line);
        if (parsed == vorlix::RowParse::Row && !(row == expectedRow)) fail("parseCuttingRow row", line);

        std::vector<vorlix::ReadingNote> notes;
        // index was advanced above, so it is the line's number counted from 1.
        vorlix::noteCuttingLine(line, vorlix::classifyLine(line), parsed, index, notes);
        for (const vorlix::ReadingNote& note : notes) {
            if (note.text.size() > vorlix::kMaxNoteText) fail("note text", line);
            (void)vorlix::noteText(vorlix::Language::English, note);
        }
        // The one-pass notes of a clean row without quotes, against splitting it at every comma.
        if (vorlix::classifyLine(line) == vorlix::LineKind::CuttingData && parsed == vorlix::RowParse::Row &&
            line.find('"') == std::string::npos &&
            ref::ofKind(notes, vorlix::NoteKind::CutThousandsUnquoted) !=
                ref::shiftedPlainRowNotes(line, index))
            fail("shifted-row notes", line);
        // The overload that parses and notes in one pass must give the same result and the same
        // notes as parsing first and noting afterwards.
        if (vorlix::classifyLine(line) == vorlix::LineKind::CuttingData) {
            vorlix::CuttingRow again = untouched;
            std::vector<vorlix::ReadingNote> onePass;
            if (vorlix::parseCuttingRow(line, again, index, onePass) != parsed) fail("one-pass parse", line);
            if (onePass != notes) fail("one-pass notes", line);
        }
    }
    // The loop catches lines that differ or are too many; this catches a source that stops early.
    if (index != expectedLines.size()) fail("line count", text);
}

// The line reader, in chunks of a few lines, alone or with threads, against
// the rules applied one line at a time (which checkCuttingLines holds to
// the literal reading): the same rows and the same other lines, in order.
void checkLineReader(std::string_view text, std::size_t linesPerChunk, int workers) {
    // Rows and other lines become strings in one list, so a single comparison covers content and
    // order. Chunk borders leave no trace in it, since the rows of successive items simply follow
    // one another.
    std::vector<std::string> expected;
    vorlix::NoteCollector expectedNotes;
    std::vector<std::size_t> expectedOdd;
    // The notes of quoted cells with line breaks, taken one line at a time.
    vorlix::NoteCollector expectedSpans;
    // Makes the callback a span watch reports to. It holds the collector by reference, so the
    // collector must outlive the watch.
    const auto into = [](vorlix::NoteCollector& out) {
        return [&out](std::span<const vorlix::ReadingNote> notes, std::size_t leftOut) {
            out.countLeftOut(leftOut);
            for (const vorlix::ReadingNote& note : notes) out.add(note);
        };
    };
    vorlix::QuotedSpanWatch lineSpans(vorlix::NoteFile::CuttingCondition, into(expectedSpans));
    vorlix::BufferLineSource lines(text);
    std::string raw;
    while (lines.nextLine(raw)) {
        // The byte-order mark before line 1 is no part of it.
        const std::string line =
            ref::trimmed(lines.lineNumber() == 1 ? std::string(ref::withoutByteOrderMark(raw)) : raw);
        const vorlix::LineKind kind = vorlix::classifyLine(line);
        // An odd number of quotes means one is left open at the end of the line: «"1.5",2» has
        // two, «"1.5» has one. Skipped lines are counted too, since this comes before the test for
        // them.
        const bool odd = std::count(line.begin(), line.end(), '"') % 2 == 1;
        if (odd) expectedOdd.push_back(lines.lineNumber());
        if (kind == vorlix::LineKind::Skip) {
            std::vector<vorlix::ReadingNote> shapeNotes;
            vorlix::noteLineShapes(raw, line, kind, lines.lineNumber(), shapeNotes);
            // The watch must see the notes before addAll, which is handed them by move.
            lineSpans.takeLine(lines.lineNumber(), odd, shapeNotes);
            expectedNotes.addAll(std::move(shapeNotes));
            continue;
        }
        vorlix::CuttingRow row;
        const vorlix::RowParse parse = kind == vorlix::LineKind::CuttingData
                                           ? vorlix::parseCuttingRow(line, row)
                                           : vorlix::RowParse::NoRow;
        std::vector<vorlix::ReadingNote> lineNotes;
        vorlix::noteLineShapes(
            lines.lineNumber() == 1 ? std::string_view(ref::withoutByteOrderMark(raw)) : raw, line, kind,
            lines.lineNumber(), lineNotes);
        vorlix::noteCuttingLine(line, kind, parse, lines.lineNumber(), lineNotes);
        lineSpans.takeLine(lines.lineNumber(), odd, lineNotes);
        expectedNotes.addAll(std::move(lineNotes));
        if (parse == vorlix::RowParse::Row) expected.push_back(rowEvent(row));
        // A cutting line that gives no row leaves no event, unless its quotes are unbalanced.
        // Tool-type and work-material lines have NoRow as well but go on to be recorded.
        if (kind == vorlix::LineKind::CuttingData && parse != vorlix::RowParse::UnbalancedQuote) continue;
        expected.push_back(lineEvent(lines.lineNumber(), line, kind));
    }
    vorlix::BufferLineSource source(text);
    vorlix::LineReader reader(source, workers, linesPerChunk);
    lineSpans.finish();
    std::vector<std::string> got;
    vorlix::NoteCollector gotNotes;
    std::vector<std::size_t> gotOdd;
    vorlix::NoteCollector gotSpans;
    vorlix::QuotedSpanWatch itemSpans(vorlix::NoteFile::CuttingCondition, into(gotSpans));
    vorlix::ReadItem item;
    while (reader.next(item)) {
        // Notes that an item dropped are still counted, so the totals can match those of the
        // line-by-line reading.
        gotNotes.countLeftOut(item.notesLeftOut + item.doubtfulLeftOut);
        for (const vorlix::ReadingNote& note : item.notes) gotNotes.add(note);
        gotOdd.insert(gotOdd.end(), item.oddQuoteLines.begin(), item.oddQuoteLines.end());
        for (const std::size_t odd : item.oddQuoteLines)
            if (odd > item.lastLine) fail("LineReader's last line", text);
        itemSpans.take(item.notes, item.oddQuoteLines);
        for (const vorlix::CuttingRow& row : item.rows) got.push_back(rowEvent(row));
        // Lines that gave only notes come as an item of kind Skip.
        if (item.rows.empty() && item.line.kind != vorlix::LineKind::Skip)
            got.push_back(lineEvent(item.line.number, item.line.text, item.line.kind));
    }
    if (got != expected) fail("LineReader", text);
    // The kept notes show content and order; the total also covers those beyond the collector's
    // limit.
    if (gotNotes.notes() != expectedNotes.notes() || gotNotes.total() != expectedNotes.total())
        fail("LineReader notes", text);
    if (gotOdd != expectedOdd) fail("LineReader's lines of odd quotes", text);
    // Notes counted past a chunk's bound have no line; below it, spans are the same.
    itemSpans.finish();
    if (expectedNotes.total() <= vorlix::NoteCollector::kDefaultLimit &&
        gotSpans.notes() != expectedSpans.notes())
        fail("quoted spans", text);
}

// A calculation table whose factors make products overflow in one column
// and vanish in another.
vorlix::CalcTable extremeTable() {
    // With a factor of 1e300, a diameter of 1e9 gives 1e309, beyond the range of a double, so the
    // product is infinite. With 1e-300, ordinary operands give products that print as zero. The
    // factor 3.0 between them keeps one column of usual size.
    vorlix::CalcTable table;
    const double factors[] = {1e300, 3.0, 1e-300};
    for (int c = 1; c <= 3; ++c) {
        vorlix::CalcColumn& col = table.column(c);
        col.processClass = vorlix::kProcessClassOfColumn[static_cast<std::size_t>(c - 1)];
        col.ncRowsComplete = 1;
        col.calRowsComplete = 1;
        col.values.fill(factors[c - 1]);
    }
    return table;
}

// Whatever the rows, a registration writes numbers only: the text as the
// rows of a file that opens with a tool type and a work material.
void checkRegistration(std::string_view text, std::size_t recordsPerUnit) {
    vorlix::testing::FakeFileSystem files;
    for (const char* folder : {"/n", "/n/COND", "/in"}) files.addFolder(folder);
    // The two opening lines supply the tool type and work material, so a text of bare cutting rows
    // can already make a complete block.
    files.addFile("/in/c.csv", "TOOL_TYPE,ball\nWORK_MAT,M\n" + std::string(text));
    static const vorlix::CalcTable table = extremeTable();
    const vorlix::RegistrationOutcome outcome = vorlix::registerConditions(
        files, "/n", "/in/c.csv", table, [](const std::string&) { return true; }, {0, recordsPerUnit});
    // Arbitrary text may rightly be refused; there is then no condition file to check.
    if (outcome.result != vorlix::RegistrationResult::Registered) return;
    const std::optional<std::string> written = files.content(outcome.conditionFilePath);
    if (!written) fail("registration", "no file written");
    if (const std::optional<std::string> bad = ref::firstNonNumberLine(*written)) fail("a non-number", *bad);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Returning -1 tells libFuzzer to keep the input out of its corpus.
    if (size > kMaxInput) return -1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkCalculation(text);
    // Runs before checkLineReader, which takes the line rules as its measure; a wrong rule is thus
    // reported here first.
    checkCuttingLines(text);
    // The settings come from the size, so a saved input runs again with the same ones and no byte
    // of the text is spent on them. Size 12 gives chunks of 3 lines, 2 workers and, below, 6
    // records per unit.
    checkLineReader(text, 1 + size % 5, size % 3 == 0 ? 2 : 0);
    checkRegistration(text, 1 + size % 7);
    return 0;
}
