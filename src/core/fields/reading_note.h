// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

// Which input a note is about; the command knows the paths.
enum class NoteFile { Calculation, CuttingCondition };

// Everything a reader did not use, or may have misread, and the causes of a
// whole file that cannot be read. Texts in catalogue/note_texts.
enum class NoteKind {
    // calculation file
    CalcEmptyDataLine,     // «,,,,,,» counted as row `row`
    CalcLabelOfOtherRow,   // row `row` labelled with the name of row `number`
    CalcNotANumber,        // «80%», «5.00E-02», «０.３», « 0.3»
    CalcQuotedComma,       // «"0,8"» read as 8
    CalcBeyondTwelveRows,  // a thirteenth data line
    CalcColumnIncomplete,  // values, but neither rows 1-8 nor rows 8-12 complete
    // cutting-condition file: a cutting-data line with a digit that gave no row
    CutRowWhiteSpace,        // «4.0, 10000, 1200»
    CutRowSign,              // «-4.0,10000,1200»
    CutRowExponent,          // «4.00E+00,10000,1200»
    CutRowFullWidth,         // «４.0,10000,1200»
    CutRowNoComma,           // «4.0 10000 1200»
    CutRowTooFewFields,      // «4.0,10000»
    CutRowEmptyField,        // «4.0,,1200»
    CutRowControlCharacter,  // a NUL or other control byte in a field
    CutRowOutOfRange,        // a speed past 2147483647, a diameter past a double
    CutRowOther,             // «4.0,10000,1200mm»
    CutThousandsUnquoted,    // «4.0,10,000,1,200»
    CutQuotedComma,          // «"1,5"» read as 15
    CutNameDropped,          // a Japanese name, a quoted name
    CutNameCut,              // a name of more than 15 characters
    CutNamesMerged,          // two names of one block equal after the cut
    CutKeyNotAtStart,        // «"TOOL_TYPE",ball», «x,WORK_MAT,A»
    // causes of a whole file
    FileUtf16,         // a UTF-16 byte-order mark
    FileNulBytes,      // NUL bytes in the first line
    FileTabSeparated,  // data lines with tabs and no commas
    FileCrLineEnds,    // lines ended by CR alone
    // exports of other locales, lines a spreadsheet broke, files without a registration
    FileDecimalCommas,         // the file shows decimal commas: «"1,5"», «"0,800"», «"1.234,5"»
    CalcProbableDecimalComma,  // in such a file, «"1,000"» read as 1000
    CutProbableDecimalComma,   // in such a file, «"1,000"» read as 1000, «20.000» as 20
    CutDiameterGrouped,        // a diameter of 1000 mm or more from «"1,000"»
    FileSemicolonSeparated,    // «1,5;800;300», a first line «sep=;»
    QuotedLineBreak,           // a quoted cell with a line break spans lines `line` to `number`
    SpreadsheetErrorLine,      // «#VALUE!,800,300»: a comment by the rules, a row lost
    CalcErrorValue,            // «spindl,#DIV/0!»
    CutRowErrorValue,          // «4.0,#N/A,300», «Err:502,800,300»
    CalcExtraColumns,          // `number` values after the label, more than six
    CutExtraColumns,           // `number` numbers on the line, more than three
    ByteOrderMarkInside,       // a UTF-8 byte-order mark starts a line past the first
    CrLineEndsInside,          // CR-only line ends inside a line past the first
    CutRowNoBreakSpace,        // «4.0,10<U+00A0>000,1200», U+202F
    CutRowZero,                // a zero diameter, speed or feed: «0,1,2»
    CutSpeedFraction,          // «19098.59» read as `number` 19098
    CutToolTypeUnknown,        // «balls»: none of the tool types
    FileNoToolType,            // no TOOL_TYPE line
    FileNoWorkMaterial,        // no WORK_MAT line
    FileNoRow,                 // no line gives a row
    // the collector's last note
    MoreNotes,  // `number` further notes were left out
};

struct ReadingNote {
    NoteFile file = NoteFile::CuttingCondition;
    std::size_t line = 0;  // 1-based line of the file; 0 when about the whole file
    NoteKind kind = NoteKind::MoreNotes;
    std::size_t field = 0;   // 1-based field (column c of the calculation file is field c+1); 0: the line
    std::size_t row = 0;     // the calculation row the line counts as; 0 when none
    std::size_t number = 0;  // the number the kind names: a row, a process class, notes left out
    std::string text;        // the text concerned, cut to kMaxNoteText bytes
    bool operator==(const ReadingNote&) const = default;
};

// Bytes of the text concerned that a note keeps.
inline constexpr std::size_t kMaxNoteText = 80;

// The text concerned as a note keeps it.
std::string noteExcerpt(std::string_view text);

// The notes of one read, in the order they were added (file order), bounded:
// after `limit` notes only the count grows.
class NoteCollector {
public:
    static constexpr std::size_t kDefaultLimit = 200;

    explicit NoteCollector(std::size_t limit = kDefaultLimit) noexcept : limit_(limit) {}

    void add(ReadingNote note);
    // Counts `count` notes that are not kept; for callers that saw full() and built none.
    void countLeftOut(std::size_t count = 1) noexcept { total_ += count; }
    // Puts a note about the whole file before all others and keeps it even
    // when the collector is full; the last kept note is then only counted.
    void addFirst(ReadingNote note);
    // Appends `notes` in order, as add() would each.
    void addAll(std::vector<ReadingNote>&& notes);

    // True when a note added now would only be counted: callers may skip
    // building its text.
    bool full() const noexcept { return kept_.size() >= limit_; }
    std::size_t total() const noexcept { return total_; }
    bool empty() const noexcept { return total_ == 0; }
    const std::vector<ReadingNote>& kept() const noexcept { return kept_; }

    // The kept notes, then one MoreNotes note when some were left out.
    std::vector<ReadingNote> notes() const;

    // Adds `notes` (in line order, all of them earlier than notes added
    // later) and `leftOut` counted ones where their lines put them among the
    // kept notes; the last kept notes are then only counted past the limit.
    void mergeByLine(std::vector<ReadingNote>&& notes, std::size_t leftOut);
    // Removes the kept notes `drop` is true for; they count no more.
    template <typename Drop>
    void removeIf(Drop&& drop) {
        const std::size_t before = kept_.size();
        std::erase_if(kept_, drop);
        total_ -= before - kept_.size();
    }

private:
    std::size_t limit_;
    std::size_t total_ = 0;
    std::vector<ReadingNote> kept_;
};

// For the kinds CalcProbableDecimalComma and CutProbableDecimalComma,
// `number` says whether the field itself shows a decimal comma («"0,800"»);
// otherwise it was a thousands separator by its form and is a note only in
// a file whose other fields show decimal commas.
inline constexpr std::size_t kShowsDecimalComma = 1;

// A note of a field that only a file of decimal commas makes doubtful.
constexpr bool isDoubtfulNote(const ReadingNote& note) noexcept {
    return (note.kind == NoteKind::CalcProbableDecimalComma ||
            note.kind == NoteKind::CutProbableDecimalComma) &&
           note.number != kShowsDecimalComma;
}

// Watches one file's notes on their way to its collector for decimal commas:
// holds back, bounded, the notes of fields that only such a file makes
// doubtful, until a field shows a decimal comma; then they join the others
// in line order. At the end the whole file is named once, when other notes
// than those of fields like «"1,5"» (which say it themselves) make it so.
class DecimalCommaWatch {
public:
    explicit DecimalCommaWatch(NoteFile file) noexcept : file_(file) {}

    void take(ReadingNote note, NoteCollector& out);
    // Counts `count` doubtful notes that were not kept on their way.
    void countHeld(std::size_t count, NoteCollector& out) noexcept;
    // Whether a field of the file showed a decimal comma.
    bool shown() const noexcept { return shown_; }
    // Names the file before its other notes when it showed decimal commas.
    void finish(NoteCollector& out);

private:
    NoteFile file_;
    bool shown_ = false;
    bool named_ = false;
    bool explains_ = false;  // a note of a probable decimal comma went to the collector
    std::vector<ReadingNote> held_;
    std::size_t heldLeftOut_ = 0;
};

}  // namespace vorlix
