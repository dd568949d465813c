// SPDX-License-Identifier: MIT
#include "fields/reading_note.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "calc/calculation_reader.h"
#include "example_inputs.h"
#include "fake_file_system.h"
#include "reference_notes.h"
#include "fields/file_text.h"
#include "buffer_line_source.h"
#include "registration/cutting_condition.h"
#include "registration/registration.h"
#include "util/ascii.h"

namespace vorlix {
namespace {

using namespace std::string_literals;

// What the line reader and the registration hand on for a cutting-condition
// file, with the notes, the way they read it: the mark skipped on line 1,
// the names of one block watched until a complete block meets a
// work-material line.
struct CuttingRead {
    // Holds one string per thing read, in file order: "tool X", "name X", "row d s f" or
    // "unbalanced". Line numbers are left out, so two files that differ only in comment lines give
    // equal events.
    std::vector<std::string> events;
    // While lines are read this holds the raw notes. At the end readCutting replaces them with
    // what a collector of the default limit hands out, so a text with very many notes would end in
    // a MoreNotes entry.
    std::vector<ReadingNote> notes;
};

// Goes through the text once: each line is trimmed, classified, parsed if it is a data line,
// noted, and turned into events. Decimal-comma notes can't be settled line by line, so they are
// sorted out after the loop.
CuttingRead readCutting(std::string_view text) {
    CuttingRead out;
    BufferLineSource source(text);
    // One buffer serves all lines; view and line below point into it and are valid until the next
    // call of nextLine.
    std::string raw;
    BlockNameWatch watch;
    std::vector<std::string> names;
    // Counts the rows read since the last reset. Together with names it tells whether the block at
    // hand is complete.
    std::size_t rows = 0;
    while (source.nextLine(raw)) {
        const std::size_t number = source.lineNumber();
        std::string_view view = raw;
        if (number == 1) view = skipByteOrderMark(view);
        const std::string_view line = trimView(view);
        const LineKind kind = classifyLine(line);
        CuttingRow row;
        // Lines of other kinds keep NoRow, so none of the checks of parse below counts them as a
        // row or as an unbalanced quote.
        const RowParse parse = kind == LineKind::CuttingData ? parseCuttingRow(line, row) : RowParse::NoRow;
        noteLineShapes(view, line, kind, number, out.notes);
        // Taken after noteLineShapes has added its notes, so that lineNotes holds just those of
        // noteCuttingLine. The comparisons below would fail on a line that also has a shape note
        // if this came earlier.
        const std::size_t first = out.notes.size();
        noteCuttingLine(line, kind, parse, number, out.notes);
        // A copy, not a view of out.notes: addLine below gets both, and a vector that grows may
        // move its elements.
        const std::vector<ReadingNote> lineNotes(out.notes.begin() + static_cast<std::ptrdiff_t>(first),
                                                 out.notes.end());
        // A clean row without quotes is noted as splitting it at every comma notes it.
        if (parse == RowParse::Row && line.find('"') == std::string_view::npos) {
            // A quoted field may hold a comma of its own, so splitting at every comma is a fair
            // reference only for rows without quotes. Just the one kind is compared, since a clean
            // row may have notes of other kinds too, such as a speed with a fraction.
            EXPECT_EQ(reference::ofKind(lineNotes, NoteKind::CutThousandsUnquoted),
                      reference::shiftedPlainRowNotes(line, number));
        }
        if (kind == LineKind::CuttingData) {
            // The one-pass form the line reader uses agrees.
            CuttingRow again;
            // Starts empty on each line, so it must equal lineNotes exactly, in content and order.
            // Both forms have to be changed together when a note is added to either.
            std::vector<ReadingNote> notes;
            EXPECT_EQ(parseCuttingRow(line, again, number, notes), parse);
            EXPECT_EQ(notes, lineNotes);
        }
        if (kind == LineKind::ToolType) out.events.push_back("tool " + toolTypeValue(line));
        if (kind == LineKind::WorkMaterial) {
            if (!names.empty() && rows != 0) {
                names.clear();
                rows = 0;
                // Cleared together with names, because the callback below looks names up by index
                // and the indexes start again at 0.
                watch.clear();
            }
            // Names from this index on belong to the current line. If the line adds none, the
            // range is empty and no name event follows.
            const std::size_t before = names.size();
            appendWorkMaterialNames(line, names);
            // Gets the line's own notes as well as its range of names. It has to run after the
            // append, since names.size() is the end of the range and the callback reads the new
            // names.
            watch.addLine(
                number, before, names.size(),
                [&names](std::size_t i) -> std::string_view { return names[i]; }, lineNotes, out.notes);
            for (std::size_t i = before; i < names.size(); ++i) out.events.push_back("name " + names[i]);
        }
        if (parse == RowParse::Row) {
            // Only a parsed row counts; a heading, or a row with an unbalanced quote, doesn't
            // complete a block.
            ++rows;
            std::ostringstream event;
            // Written from the parsed values, so the event doesn't depend on how the file spelled
            // or quoted the numbers.
            event << "row " << row.diameter << ' ' << row.spindleSpeed << ' ' << row.feedRate;
            out.events.push_back(event.str());
        }
        if (parse == RowParse::UnbalancedQuote) out.events.push_back("unbalanced");
    }
    // As the registration takes them: a field made doubtful only by a
    // decimal-comma file waits for such a field, and the file is named once.
    NoteCollector collector;
    // Holds back CutProbableDecimalComma until some field really shows a decimal comma. The field
    // "1,000" alone gives just CutDiameterGrouped, as in LargeDiameterFromAGroupedField; with
    // "0,800" elsewhere in the file, as in DecimalCommaFile, it is noted as a probable decimal
    // comma too.
    DecimalCommaWatch decimalCommas(NoteFile::CuttingCondition);
    // The notes are moved from here, which leaves out.notes unusable until it is assigned anew
    // below.
    for (ReadingNote& n : out.notes) decimalCommas.take(std::move(n), collector);
    // Must come before the collector is read: held notes are joined to the others, or dropped, at
    // this point.
    decimalCommas.finish(collector);
    out.notes = collector.notes();
    return out;
}

// The part of a note that the fixtures compare. Its row, number and text are checked in
// ValuesOfTheNoteAreThoseOfTheLine instead.
struct Seen {
    // Counts from 1; 0 stands for a note of no single line, such as an incomplete column or a file
    // without a tool type.
    std::size_t line;
    NoteKind kind;
    // Counts from 1 and includes the label or key, so the first value column of a calculation file
    // is field 2, and so is the first name after WORK_MAT. 0 means the note concerns no single
    // field.
    std::size_t field;
    bool operator==(const Seen&) const = default;
};

// Lets GoogleTest print a readable difference when lists of Seen don't match. The kind appears as
// its number, the same one that EveryKindHasAFixture traces.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{line " << s.line << ", kind " << static_cast<int>(s.kind) << ", field " << s.field << "}";
}

// Keeps the order of the notes, so a fixture has to list them as they are handed out:
// FileDecimalCommas comes first, and incomplete columns come after the notes of lines.
std::vector<Seen> seen(const std::vector<ReadingNote>& notes) {
    std::vector<Seen> out;
    for (const ReadingNote& n : notes) out.push_back({n.line, n.kind, n.field});
    return out;
}

// Registration: the cutting-condition file registered, with the notes only
// the whole file decides (decimal commas, whole-file causes, what it lacks).
enum class Input { Calculation, Cutting, WholeFile, Registration };

struct NoteCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    Input input;
    // A std::string rather than a C string, because some fixtures hold NUL bytes. Those literals
    // need the s suffix: without it "4.0,10000\0,1200" would end after 10000.
    std::string text;
    // The complete list, in order; an empty one means that the text must give no note at all.
    std::vector<Seen> expected;
    // Used by Calculation cases alone. CalcNotesBounded sets it to 2, so its third bad value is
    // counted in MoreNotes instead of being kept.
    std::size_t limit = NoteCollector::kDefaultLimit;
};

// Gives full rows of a label and six values, which raise no note themselves up to the twelfth data
// line. A fixture thus fills up a table without incomplete columns: CalcQuiet has one row of its
// own and adds 11.
std::string dataLines(int count) {
    std::string out;
    for (int i = 1; i <= count; ++i) out += "r,1,2,3,4,5,6\n";
    return out;
}

using K = NoteKind;

// One fixture per kind (and per cause of a kind), with every note it gives.
const NoteCase kNoteCases[] = {
    {"CalcBlankSeparatorRow",
     Input::Calculation,
     "# f\n,,,,,,\nx,1\n",
     {{2, K::CalcEmptyDataLine, 0}, {0, K::CalcColumnIncomplete, 2}}},
    {"CalcShiftedLabel",
     Input::Calculation,
     "x,1\nspindl,1\n",
     {{2, K::CalcLabelOfOtherRow, 1}, {0, K::CalcColumnIncomplete, 2}}},
    {"CalcLabelAloneShifted", Input::Calculation, "x\nSPINDL\n", {{2, K::CalcLabelOfOtherRow, 1}}},
    {"CalcPercent", Input::Calculation, "spindl,80%\n", {{1, K::CalcNotANumber, 2}}},
    {"CalcExponent", Input::Calculation, "spindl,,5.00E-02\n", {{1, K::CalcNotANumber, 3}}},
    {"CalcFullWidth", Input::Calculation, "spindl,\xEF\xBC\x90.\xEF\xBC\x93\n", {{1, K::CalcNotANumber, 2}}},
    {"CalcLeadingSpace", Input::Calculation, "spindl, 0.3\n", {{1, K::CalcNotANumber, 2}}},
    {"CalcDecimalComma",
     Input::Calculation,
     "spindl,\"0,8\"\n",
     {{1, K::CalcQuotedComma, 2}, {0, K::CalcColumnIncomplete, 2}}},
    {"CalcThirteenthLine", Input::Calculation, dataLines(13), {{13, K::CalcBeyondTwelveRows, 0}}},
    {"CalcColumnWithoutGroup",
     Input::Calculation,
     "r,1,2\nr,1,2\nr,1,2\nr,1,2\nr,1,2\nr,1,2\nr,1,2\nr,,2\nr,,2\nr,,2\nr,,2\nr,,2\n",
     {{0, K::CalcColumnIncomplete, 2}}},
    {"CalcNotesBounded",
     Input::Calculation,
     "spindl,x\ncutfeed,y\naprfeed,z\n",
     {{1, K::CalcNotANumber, 2}, {2, K::CalcNotANumber, 2}, {0, K::MoreNotes, 0}},
     2},
    {"CutSpaceAfterComma", Input::Cutting, "4.0, 10000, 1200", {{1, K::CutRowWhiteSpace, 2}}},
    {"CutSign", Input::Cutting, "-4.0,10000,1200", {{1, K::CutRowSign, 1}}},
    {"CutExponent", Input::Cutting, "4.00E+00,10000,1200", {{1, K::CutRowExponent, 1}}},
    {"CutFullWidthUtf8", Input::Cutting, "\xEF\xBC\x94.0,10000,1200", {{1, K::CutRowFullWidth, 1}}},
    {"CutFullWidthShiftJis", Input::Cutting, "4.0,\x82\x50\x82\x4F,1200", {{1, K::CutRowFullWidth, 2}}},
    {"CutNoComma", Input::Cutting, "4.0 10000 1200", {{1, K::CutRowNoComma, 0}}},
    {"CutTwoFields", Input::Cutting, "4.0,10000", {{1, K::CutRowTooFewFields, 0}}},
    {"CutEmptyField", Input::Cutting, "4.0,,1200", {{1, K::CutRowEmptyField, 2}}},
    {"CutNul", Input::Cutting, "4.0,10000\0,1200"s, {{1, K::CutRowControlCharacter, 2}}},
    {"CutSpeedTooLarge", Input::Cutting, "4.0,99999999999,1200", {{1, K::CutRowOutOfRange, 2}}},
    {"CutUnit", Input::Cutting, "4.0,10000,1200mm", {{1, K::CutRowOther, 3}}},
    {"CutThousandsInSpeed", Input::Cutting, "4.0,10,000,1,200", {{1, K::CutThousandsUnquoted, 3}}},
    {"CutThousandsInFeed", Input::Cutting, "4.0,10000,1,200", {{1, K::CutThousandsUnquoted, 4}}},
    {"CutZeroFeed", Input::Cutting, "4.0,10,000", {{1, K::CutThousandsUnquoted, 3}}},
    {"CutDecimalComma", Input::Cutting, "\"1,5\",10000,1200", {{1, K::CutQuotedComma, 1}}},
    {"CutJapaneseName",
     Input::Cutting,
     "WORK_MAT,S50C,\xE7\x82\xAD\xE7\xB4\xA0\xE9\x8B\xBC",
     {{1, K::CutNameDropped, 3}}},
    {"CutQuotedName", Input::Cutting, "WORK_MAT,\"S50C\"", {{1, K::CutNameDropped, 2}}},
    {"CutLongName", Input::Cutting, "WORK_MAT,,ABCDEFGHIJKLMNOPQR", {{1, K::CutNameCut, 3}}},
    {"CutNamesEqualAfterCut",
     Input::Cutting,
     "WORK_MAT,ABCDEFGHIJKLMNO1\n1,2,3\nWORK_MAT,X\nWORK_MAT,ABCDEFGHIJKLMNO\n1,2,3\nWORK_MAT,"
     "ABCDEFGHIJKLMNO2,"
     "ABCDEFGHIJKLMNO",
     {{1, K::CutNameCut, 2}, {6, K::CutNameCut, 2}, {6, K::CutNamesMerged, 0}}},
    {"CutQuotedKey", Input::Cutting, "\"TOOL_TYPE\",ball", {{1, K::CutKeyNotAtStart, 0}}},
    // The key's length counts from the line's start: «see WORK_MAT"» is a name.
    {"CutKeyInRemark",
     Input::Cutting,
     "x,\"see WORK_MAT\"",
     {{1, K::CutKeyNotAtStart, 0}, {1, K::CutNameDropped, 1}}},
    {"Utf16Mark", Input::WholeFile, "\xFF\xFET\0O\0O\0L\0"s, {{1, K::FileUtf16, 0}}},
    {"Utf16WithoutMark", Input::WholeFile, "T\0O\0O\0L\0_\0"s, {{1, K::FileNulBytes, 0}}},
    {"TabSeparated",
     Input::WholeFile,
     "TOOL_TYPE\tball\nWORK_MAT\tS50C\n1.0\t800\t300\n",
     {{1, K::FileTabSeparated, 0}}},
    {"CrLineEnds",
     Input::WholeFile,
     "TOOL_TYPE,ball\rWORK_MAT,S50C\r1.0,800,300\r",
     {{1, K::FileCrLineEnds, 0}}},
    // A sheet with three decimals exported in a decimal-comma locale: «"1,000"»
    // is 1 mm, «20.000» a speed of 20000, «"0,800"» a feed of 0.8.
    {"DecimalCommaFile",
     Input::Registration,
     "TOOL_TYPE,ball\nWORK_MAT,S50C\n\"1,000\",20.000,400\n\"2,000\",\"16,000\",\"0,800\"\n",
     {{0, K::FileDecimalCommas, 0},
      {3, K::CutDiameterGrouped, 1},
      {3, K::CutProbableDecimalComma, 1},
      {3, K::CutProbableDecimalComma, 2},
      {4, K::CutDiameterGrouped, 1},
      {4, K::CutProbableDecimalComma, 1},
      {4, K::CutProbableDecimalComma, 2},
      {4, K::CutProbableDecimalComma, 3}}},
    // Without a field that shows a decimal comma, «"1,000"» is a thousands separator.
    {"CommaFileWithGroupedThousands",
     Input::Registration,
     "TOOL_TYPE,ball\nWORK_MAT,S50C\n1.0,\"20,000\",400\n2.0,16.000,800\n",
     {}},
    {"LargeDiameterFromAGroupedField",
     Input::Cutting,
     "\"1,000\",20000,400",
     {{1, K::CutDiameterGrouped, 1}}},
    {"CalcDecimalCommaFile",
     Input::Calculation,
     "spindl,\"1,000\",\"0,800\"\n",
     {{0, K::FileDecimalCommas, 0},
      {1, K::CalcProbableDecimalComma, 2},
      {1, K::CalcProbableDecimalComma, 3},
      {0, K::CalcColumnIncomplete, 2},
      {0, K::CalcColumnIncomplete, 3}}},
    {"Semicolons",
     Input::WholeFile,
     "TOOL_TYPE;ball\nWORK_MAT;S50C\n1,5;800;300\n",
     {{1, K::FileSemicolonSeparated, 0}}},
    {"SepHint", Input::WholeFile, "sep=;\nTOOL_TYPE,ball\n", {{1, K::FileSemicolonSeparated, 0}}},
    {"TabsWithGroupedNumbers",
     Input::WholeFile,
     "1.0\t20,000\t400\n2.0\t16,000\t800\n",
     {{1, K::FileTabSeparated, 0}}},
    // The cause of the whole file, in place of a note at each of its lines.
    {"SemicolonFileRegistered",
     Input::Registration,
     "TOOL_TYPE;ball\nWORK_MAT;S50C\n1,5;20000;400\n2,0;16000;800\n",
     {{1, K::FileSemicolonSeparated, 0}}},
    {"TabFileRegistered",
     Input::Registration,
     "TOOL_TYPE\tball\nWORK_MAT\tS50C\n1.0\t20,000\t400\n2.0\t16,000\t800\n",
     {{1, K::FileTabSeparated, 0}}},
    {"ErrorValueRow",
     Input::Cutting,
     "#VALUE!,800,300\n\"#N/A\",800,300",
     {{1, K::SpreadsheetErrorLine, 1}, {2, K::SpreadsheetErrorLine, 1}}},
    {"ErrorValueField",
     Input::Cutting,
     "4.0,#N/A,300\nErr:502,800,300",
     {{1, K::CutRowErrorValue, 2}, {2, K::CutRowErrorValue, 1}}},
    {"CalcErrorValue",
     Input::Calculation,
     "spindl,#DIV/0!\n#NAME?,1\n",
     {{1, K::CalcErrorValue, 2}, {2, K::SpreadsheetErrorLine, 1}}},
    {"CalcSeventhValue",
     Input::Calculation,
     dataLines(7) + "r,1,2,3,4,5,6,7\n",
     {{8, K::CalcExtraColumns, 0}}},
    {"CutFourthNumber",
     Input::Cutting,
     "1.0,20000,1200,5\n\"1.0\",20000,1200,5",
     {{1, K::CutExtraColumns, 0}, {2, K::CutExtraColumns, 0}}},
    {"MarkInsideCut",
     Input::Cutting,
     "TOOL_TYPE,ball\n\xEF\xBB\xBFTOOL_TYPE,ball",
     {{2, K::ByteOrderMarkInside, 0}, {2, K::CutKeyNotAtStart, 0}}},
    {"MarkInsideCalc",
     Input::Calculation,
     "x,1\n\xEF\xBB\xBF# c\n",
     {{2, K::ByteOrderMarkInside, 0}, {0, K::CalcColumnIncomplete, 2}}},
    {"CrInsideAfterLineOne",
     Input::Cutting,
     "TOOL_TYPE,ball\n1.0,800,300\r2.0,500,120\n",
     {{2, K::CrLineEndsInside, 0}, {2, K::CutRowWhiteSpace, 3}}},
    {"NoBreakSpace",
     Input::Cutting,
     "4.0,10\xC2\xA0"
     "000,1200\n4.0,10\xE2\x80\xAF"
     "000,1200",
     {{1, K::CutRowNoBreakSpace, 2}, {2, K::CutRowNoBreakSpace, 2}}},
    {"C1ControlInUtf8",
     Input::Cutting,
     "4.0,10\xC2\x9B"
     "000,1200\n4.0,\xE2\x80\xAE"
     "0001,1200",
     {{1, K::CutRowControlCharacter, 2}, {2, K::CutRowControlCharacter, 2}}},
    {"ColumnNumbers",
     Input::Cutting,
     "0,1,2\n1.0,0,400\n1.0,800,0.0",
     {{1, K::CutRowZero, 1}, {2, K::CutRowZero, 2}, {3, K::CutRowZero, 3}}},
    {"SpeedWithFraction",
     Input::Cutting,
     "4.0,19098.59,1200\n4.0,\"19098.59\",1200\n4.0,19098.00,1200",
     {{1, K::CutSpeedFraction, 2}, {2, K::CutSpeedFraction, 2}}},
    {"UnknownToolType",
     Input::Registration,
     "TOOL_TYPE,balls\nWORK_MAT,A\n1,2,3\n",
     {{1, K::CutToolTypeUnknown, 0}}},
    {"NoToolType", Input::Registration, "WORK_MAT,A\n1,2,3\n", {{0, K::FileNoToolType, 0}}},
    {"NoWorkMaterial", Input::Registration, "TOOL_TYPE,ball\n1,2,3\n", {{0, K::FileNoWorkMaterial, 0}}},
    {"NoRow", Input::Registration, "TOOL_TYPE,ball\nWORK_MAT,A\nD,S,F\n", {{0, K::FileNoRow, 0}}},
    {"NothingAtAll",
     Input::Registration,
     "# a comment\n",
     {{0, K::FileNoToolType, 0}, {0, K::FileNoWorkMaterial, 0}, {0, K::FileNoRow, 0}}},
    // A heading cell holding a line break, as Japanese sheets write them.
    {"CellWithLineBreak",
     Input::Registration,
     "TOOL_TYPE,ball\nWORK_MAT,A\n\"Diameter\n(mm)\",Spindle,Feed\n1,2,3\n",
     {{3, K::QuotedLineBreak, 0}}},
    {"NameCellWithLineBreak",
     Input::Registration,
     "TOOL_TYPE,ball\nWORK_MAT,\"S50C\n(carbon)\",B\n1,2,3\n",
     {{2, K::QuotedLineBreak, 0}}},
    {"CalcCellWithLineBreak",
     Input::Calculation,
     "spindl,1\n\"cut\nfeed\",2\n",
     {{2, K::QuotedLineBreak, 0}}},
    // No note: headings and padding without a digit, blank lines, comments, clean rows.
    {"CalcQuiet", Input::Calculation, "# c\n\n  # d\n\"# e, f\",,\nspindl,1,\"1,234\"\n" + dataLines(11), {}},
    {"CutQuiet",
     Input::Cutting,
     "# c\n\n\"# speeds, by "
     "diameter\",,\nTOOL_TYPE,ball\nWORK_MAT,S50C,ABCDEFGHIJKLMNO\nDiameter,Spindle,Feed\n,,,\n"
     "1.0,20000,400\n1.0,20000,400,roughing\n\"4.0\",\"10,000\",\"1,200\"\n10,800,200 \nD,S,F\n\"\n",
     {}},
    {"CommaFile", Input::WholeFile, testing::kExampleCut, {}},
    {"OneLineFile", Input::WholeFile, "TOOL_TYPE,ball\r\n", {}},
};

// The notes a registration of `cut` (under the example calculation file) gives.
std::vector<ReadingNote> registeredNotes(const std::string& cut) {
    testing::FakeFileSystem files;
    // The folders are added before the registration runs, as it works on this in-memory file
    // system alone.
    for (const char* folder : {"/n", "/n/COND", "/in"}) files.addFolder(folder);
    files.addFile("/in/c.csv", cut);
    BufferLineSource calc(testing::kExampleCalc);
    CalcTable table;
    // Called without a collector, so notes about the calculation file can't mix with those of the
    // cutting file.
    readCalculationLines(calc, table);
    NoteCollector notes;
    // The outcome is dropped on purpose of these fixtures: files that can't be registered, such as
    // one with semicolons, must still give their notes. Strict is false here.
    registerConditions(files, "/n", "/in/c.csv", table, [](const std::string&) { return true; }, {}, {}, {},
                       {&notes, false});
    return notes.notes();
}

class NoteTable : public ::testing::TestWithParam<NoteCase> {};

// Sends the text through the reader that the case names and compares the whole list of notes.
// Except for whole-file cases, it also checks that each note names the right file, which Seen
// doesn't show.
TEST_P(NoteTable, GivesItsNotes) {
    const NoteCase& c = GetParam();
    std::vector<ReadingNote> notes;
    if (c.input == Input::Calculation) {
        BufferLineSource source(c.text);
        CalcTable table;
        // The one branch that passes on the limit of the case; the others work with the default
        // limit.
        NoteCollector collector(c.limit);
        readCalculationLines(source, table, collector);
        notes = collector.notes();
        for (const ReadingNote& n : notes) EXPECT_EQ(n.file, NoteFile::Calculation);
    } else if (c.input == Input::Cutting) {
        notes = readCutting(c.text).notes;
        for (const ReadingNote& n : notes) EXPECT_EQ(n.file, NoteFile::CuttingCondition);
    } else if (c.input == Input::Registration) {
        notes = registeredNotes(c.text);
        for (const ReadingNote& n : notes) EXPECT_EQ(n.file, NoteFile::CuttingCondition);
    } else if (const std::optional<NoteKind> cause = wholeFileCause(c.text)) {
        notes.push_back({NoteFile::CuttingCondition, 1, *cause, 0, 0, 0, {}});
    }
    EXPECT_EQ(seen(notes), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoteTable, ::testing::ValuesIn(kNoteCases),
                         [](const ::testing::TestParamInfo<NoteCase>& param) { return param.param.name; });

// Collects the kinds from the expected lists, which GivesItsNotes proves to be really given. A new
// kind without a fixture fails here.
TEST(NoteTable, EveryKindHasAFixture) {
    std::set<NoteKind> covered;
    for (const NoteCase& c : kNoteCases)
        for (const Seen& s : c.expected) covered.insert(s.kind);
    // Relies on the kinds being numbered from 0 without gaps and on MoreNotes being the last; a
    // new kind has to be put before it to be checked.
    for (int k = 0; k <= static_cast<int>(NoteKind::MoreNotes); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(covered.count(static_cast<NoteKind>(k)) == 1);
    }
}

TEST(ReadingNote, ValuesOfTheNoteAreThoseOfTheLine) {
    // The comment is no data line, but the row of commas is: it counts as row 1, x as row 2 and
    // spindl as row 3, one row later than its label belongs.
    BufferLineSource source("# f\n,,,,,,\nx,1\nspindl,\"0,8\"\n");
    CalcTable table;
    NoteCollector notes;
    readCalculationLines(source, table, notes);
    // Stops the test if the count is wrong, since the lines below index the list.
    ASSERT_EQ(notes.kept().size(), 4u);
    EXPECT_EQ(notes.kept()[0].row, 1u);
    EXPECT_EQ(notes.kept()[0].text, ",,,,,,");
    EXPECT_EQ(notes.kept()[1].row, 3u);                                  // spindl counted as row 3
    EXPECT_EQ(notes.kept()[1].number, 1u);                               // the name of row 1
    EXPECT_EQ(notes.kept()[2].text, "08");                               // as it was read
    EXPECT_EQ(notes.kept()[3].number, 4u);                               // column 1 is process class 4
    // Rows 2 and 3 have a value in this column, 1 and 08, so the other ten of the twelve are
    // listed.
    EXPECT_EQ(notes.kept()[3].text, "1, 4, 5, 6, 7, 8, 9, 10, 11, 12");  // the rows without a value
}

// The first notes are kept and later ones only counted; notes() then appends one MoreNotes entry
// that holds the number left out.
TEST(ReadingNote, CollectorKeepsItsLimitAndCountsTheRest) {
    NoteCollector notes(3);
    for (std::size_t line = 1; line <= 1000; ++line)
        notes.add({NoteFile::Calculation, line, K::CalcNotANumber, 2, 1, 0, "x"});
    EXPECT_EQ(notes.total(), 1000u);
    ASSERT_EQ(notes.kept().size(), 3u);
    EXPECT_EQ(notes.kept()[2].line, 3u);
    const std::vector<ReadingNote> all = notes.notes();
    // Three kept notes and the closing one, so the list can be one longer than the limit.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].kind, K::MoreNotes);
    // 1000 added less 3 kept.
    EXPECT_EQ(all[3].number, 997u);
    EXPECT_EQ(all[3].file, NoteFile::Calculation);
}

TEST(ReadingNote, TextConcernedIsBounded) {
    // The value has to be longer than kMaxNoteText for the cut to show. There is no line end, so
    // the last line must be read without one.
    const std::string line = "spindl," + std::string(10000, 'x');
    BufferLineSource source(line);
    CalcTable table;
    NoteCollector notes;
    readCalculationLines(source, table, notes);
    // The text gives a single note: as no value of the column was read, it isn't reported as
    // incomplete as well.
    ASSERT_EQ(notes.kept().size(), 1u);
    EXPECT_EQ(notes.kept()[0].text, std::string(kMaxNoteText, 'x'));
}

std::string fileText(const std::string& name) {
    // Binary mode keeps CR LF as it stands on every platform, so the readers see the bytes of the
    // file.
    std::ifstream in(std::string(VORLIX_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failure to open, the result is empty and the calling test goes on.
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReadingNote, ExamplesGiveNoNoteAndTheSameTable) {
    for (const std::string& calc : {fileText("calc.csv"), std::string(testing::kExampleCalc)}) {
        SCOPED_TRACE(calc);
        BufferLineSource plain(calc);
        CalcTable expected;
        // Read once without a collector and once with one: collecting notes must change neither
        // the result nor the table. Each reading needs a source of its own, since a source is used
        // up by reading.
        const CalcReadOutcome without = readCalculationLines(plain, expected);
        BufferLineSource source(calc);
        CalcTable table;
        NoteCollector notes;
        const CalcReadOutcome with = readCalculationLines(source, table, notes);
        EXPECT_EQ(with.result, without.result);
        EXPECT_EQ(table, expected);
        EXPECT_EQ(notes.total(), 0u);
        EXPECT_EQ(wholeFileCause(calc), std::nullopt);
    }
    for (const std::string& cut : {fileText("ball_s50c.csv"), std::string(testing::kExampleCut)}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(readCutting(cut).notes.size(), 0u);
        EXPECT_EQ(wholeFileCause(cut), std::nullopt);
    }
}

// The mark a spreadsheet's "CSV UTF-8" writes, and a comment cell holding a
// comma, change nothing that is read.
TEST(ReadingNote, MarkAndQuotedCommentReadAsWithout) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string calc = testing::kExampleCalc;
    // Replaces the first line and keeps its line end, so the tables can only be equal if that line
    // of the example holds no data. The comma inside the quotes must not split the comment cell.
    const std::string quotedCalc = "\"# factors, by class\",,,,,," + calc.substr(calc.find('\n'));
    BufferLineSource plain(calc);
    CalcTable expected;
    // Makes sure that the reading compared against has loaded; otherwise equal tables would prove
    // nothing.
    ASSERT_EQ(readCalculationLines(plain, expected).result, CalcResult::Loaded);
    // The last variant has blanks between the mark and the comment sign, so it reads as a comment
    // only if the mark is skipped before the line is trimmed.
    for (const std::string& variant : {bom + calc, quotedCalc, bom + quotedCalc, bom + "  # f\n" + calc}) {
        SCOPED_TRACE(variant);
        BufferLineSource source(variant);
        CalcTable table;
        NoteCollector notes;
        EXPECT_EQ(readCalculationLines(source, table, notes).result, CalcResult::Loaded);
        EXPECT_EQ(table, expected);
        EXPECT_EQ(notes.total(), 0u);
    }

    const std::string cut = testing::kExampleCut;
    // Cuts at CR, so the example must have CR LF line ends; without a CR, substr would throw. The
    // blank between the quote and the comment sign is part of the case.
    const std::string quotedCut = "\" # cutting data, by block\",," + cut.substr(cut.find('\r'));
    const std::vector<std::string> events = readCutting(cut).events;
    for (const std::string& variant : {bom + cut, quotedCut, bom + cut.substr(cut.find('\n') + 1)}) {
        SCOPED_TRACE(variant);
        const CuttingRead read = readCutting(variant);
        EXPECT_EQ(read.events, events);
        EXPECT_EQ(read.notes.size(), 0u);
    }
}

}  // namespace
}  // namespace vorlix
