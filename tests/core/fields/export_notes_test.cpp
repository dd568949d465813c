// SPDX-License-Identifier: MIT
// Exports of other locales and the shapes of files that notes name for the
// whole file: what --strict refuses, what a failure gives as its reason, and
// that the notes of a file stay bounded whatever it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer_line_source.h"
#include "calc/calculation_reader.h"
#include "example_inputs.h"
#include "fake_file_system.h"
#include "fields/reading_note.h"
#include "registration/registration.h"

namespace vorlix {
namespace {

struct Registered {
    RegistrationOutcome outcome;
    NoteCollector notes;
};

Registered registerText(const std::string& cut, bool strict) {
    testing::FakeFileSystem files;
    for (const char* folder : {"/n", "/n/COND", "/in"}) files.addFolder(folder);
    files.addFile("/in/c.csv", cut);
    BufferLineSource calc(testing::kExampleCalc);
    CalcTable table;
    readCalculationLines(calc, table);
    Registered r;
    r.outcome = registerConditions(files, "/n", "/in/c.csv", table, [](const std::string&) { return true; },
                                   {}, {}, {}, {&r.notes, strict});
    return r;
}

// A sheet formatted with three decimals in a decimal-comma locale: every such
// line is noted, and --strict writes nothing of it.
TEST(ExportNotes, StrictRefusesAThreeDecimalExportWithDecimalCommas) {
    const std::string cut =
        "TOOL_TYPE,ball\nWORK_MAT,S50C\n\"1,000\",20.000,\"0,800\"\n\"2,000\",16.000,\"1,200\"\n";
    const Registered plain = registerText(cut, false);
    EXPECT_EQ(plain.outcome.result, RegistrationResult::Registered);
    std::vector<std::size_t> lines;
    for (const ReadingNote& n : plain.notes.kept())
        if (n.kind == NoteKind::CutProbableDecimalComma && (lines.empty() || lines.back() != n.line))
            lines.push_back(n.line);
    EXPECT_EQ(lines, (std::vector<std::size_t>{3, 4}));
    ASSERT_FALSE(plain.notes.kept().empty());
    EXPECT_EQ(plain.notes.kept().front().kind, NoteKind::FileDecimalCommas);

    const Registered strict = registerText(cut, true);
    EXPECT_EQ(strict.outcome.result, RegistrationResult::CuttingRowsInvalid);
    EXPECT_TRUE(strict.outcome.strictFailure);
    EXPECT_EQ(strict.outcome.conditionFilePath, "");
}

// Semicolons, with or without Excel's hint line, fail as the rules have it,
// and the semicolons are the reason, in place of a note at every line.
TEST(ExportNotes, SemicolonFilesAreRefusedWithTheSemicolonNamed) {
    for (const std::string& cut :
         {std::string("TOOL_TYPE;ball\nWORK_MAT;S50C\n1,0;20000;400\n2,0;16000;800\n"),
          std::string("sep=;\nTOOL_TYPE;ball\nWORK_MAT;S50C\n1,0;20000;400\n")}) {
        SCOPED_TRACE(cut);
        const Registered r = registerText(cut, false);
        EXPECT_NE(r.outcome.result, RegistrationResult::Registered);
        ASSERT_EQ(r.notes.total(), 1u);
        EXPECT_EQ(r.notes.kept().front().kind, NoteKind::FileSemicolonSeparated);
    }
}

// However many lines a tab-separated file has, it gives one note.
TEST(ExportNotes, AWholeFileCauseReplacesTheNotesOfEveryLine) {
    std::string cut = "TOOL_TYPE\tball\nWORK_MAT\tS50C\n";
    for (int i = 0; i < 20000; ++i) cut += "1.0\t20,000\t400\n";
    const Registered r = registerText(cut, false);
    EXPECT_EQ(r.outcome.result, RegistrationResult::CuttingRowsInvalid);
    ASSERT_EQ(r.notes.total(), 1u);
    EXPECT_EQ(r.notes.kept().front().kind, NoteKind::FileTabSeparated);
}

// Notes held back until a field shows a decimal comma are bounded as the
// collector is, and join the others in line order.
TEST(ExportNotes, HeldNotesAreBoundedAndJoinInLineOrder) {
    NoteCollector out;
    DecimalCommaWatch watch(NoteFile::CuttingCondition);
    const auto note = [](std::size_t line, NoteKind kind, std::size_t number) {
        return ReadingNote{NoteFile::CuttingCondition, line, kind, 1, 0, number, "1000"};
    };
    for (std::size_t line = 1; line <= 5000; ++line) {
        watch.take(note(line, NoteKind::CutProbableDecimalComma, 0), out);
        if (line % 1000 == 0) watch.take(note(line, NoteKind::CutRowOther, 0), out);
    }
    EXPECT_EQ(out.total(), 5u);  // only the other notes, until a decimal comma shows
    watch.take(note(6000, NoteKind::CutQuotedComma, 0), out);
    watch.finish(out);
    EXPECT_EQ(out.total(), 5000u + 5u + 1u + 1u);
    ASSERT_EQ(out.kept().size(), NoteCollector::kDefaultLimit);
    EXPECT_EQ(out.kept().front().kind, NoteKind::FileDecimalCommas);
    for (std::size_t i = 2; i < out.kept().size(); ++i) EXPECT_LE(out.kept()[i - 1].line, out.kept()[i].line);
    // Without such a field the held notes are no notes at all.
    NoteCollector none;
    DecimalCommaWatch quiet(NoteFile::CuttingCondition);
    quiet.take(note(1, NoteKind::CutProbableDecimalComma, 0), none);
    quiet.finish(none);
    EXPECT_TRUE(none.empty());
}

// A file of points with three decimals («400.000» on every row) gives no
// note, however many rows; the same with one field of a decimal comma
// notes every row, and the notes that count keep their room.
TEST(ExportNotes, DottedFeedsAreNotesOnlyInAFileOfDecimalCommas) {
    std::string cut = "TOOL_TYPE,ball\nWORK_MAT,S50C\n";
    for (int i = 0; i < 20000; ++i) cut += "1.000,20000,400.000\n";
    EXPECT_TRUE(registerText(cut, true).notes.empty());
    const Registered r = registerText(cut + "4.0, 10000, 1200\n\"0,800\",20000,400\n", false);
    EXPECT_EQ(r.outcome.result, RegistrationResult::Registered);
    EXPECT_EQ(r.notes.total(), 20000u + 3u);  // the rows, the blank, the decimal comma and the file
    ASSERT_EQ(r.notes.kept().size(), NoteCollector::kDefaultLimit);
    EXPECT_EQ(r.notes.kept().front().kind, NoteKind::FileDecimalCommas);
    EXPECT_EQ(r.notes.kept()[1].kind, NoteKind::CutProbableDecimalComma);
    EXPECT_EQ(r.notes.kept()[1].line, 3u);
}

// A line far longer than any note keeps no more of itself than a short one.
TEST(ExportNotes, NotesOfAHugeLineKeepAnExcerpt) {
    const std::string huge =
        "\"1,000\"," + std::string(1 << 20, '7') + ".5,\"0,800\"," + std::string(1 << 20, '9');
    const Registered r = registerText("TOOL_TYPE,ball\nWORK_MAT,A\n" + huge + "\n", false);
    ASSERT_FALSE(r.notes.empty());
    for (const ReadingNote& n : r.notes.kept()) EXPECT_LE(n.text.size(), kMaxNoteText);
}

}  // namespace
}  // namespace vorlix
