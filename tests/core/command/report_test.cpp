// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "catalogue/command_line_texts.h"
#include "catalogue/note_texts.h"
#include "command/report.h"

namespace vorlix::testing {
namespace {

// Builds command outcomes by hand and checks what failureReason and reportOf make of them, with no
// file read or written. The two helpers make a note on a line of the cutting-condition file and a
// failure that blames a line of it; whether the two line numbers agree decides if the note becomes
// the reason. The tests then follow that reason into the report, with its place, its notes and its
// exit status, and check how a kept file differs from a replaced one.
ReadingNote noteAt(std::size_t line, NoteKind kind) {
    ReadingNote note;
    note.file = NoteFile::CuttingCondition;
    note.line = line;
    note.kind = kind;
    note.text = "4.0, 10000, 1200";
    return note;
}

CommandOutcome failedAt(std::size_t line) {
    CommandOutcome outcome;
    outcome.result = RegistrationResult::CuttingRowsInvalid;
    outcome.atFault = {"/in/cut.csv", line};
    return outcome;
}

// The one reason every front end shows: a strict failure's count first, then
// the note about the line at fault, then the refusal, then the system's error.
TEST(Report, TheReasonOfAFailureIsBuiltInOneOrder) {
    struct Case {
        const char* name;
        CommandOutcome outcome;
        std::string reason;
    };
    const Language ja = Language::Japanese;
    CommandOutcome strict = failedAt(3);
    strict.cuttingNotes.add(noteAt(3, NoteKind::CutRowWhiteSpace));
    strict.cuttingNotes.add(noteAt(4, NoteKind::CutRowWhiteSpace));
    strict.strictFailure = true;
    strict.systemError = EIO;
    CommandOutcome noted = failedAt(3);
    noted.cuttingNotes.add(noteAt(2, NoteKind::CutRowSign));
    noted.cuttingNotes.add(noteAt(3, NoteKind::CutRowWhiteSpace));
    noted.systemError = EIO;
    CommandOutcome noteElsewhere = failedAt(5);
    noteElsewhere.cuttingNotes.add(noteAt(3, NoteKind::CutRowWhiteSpace));
    // EEXIST is set beside the refusal to show that the refusal is told and the bare system error
    // is not.
    CommandOutcome refused;
    refused.result = RegistrationResult::CondFileCannotOpen;
    refused.refusal = TargetRefusal::RegisteredEarlier;
    refused.systemError = EEXIST;
    const CommandOutcome success;
    CommandOutcome system;
    system.result = RegistrationResult::CondFileCannotOpen;
    system.systemError = ENOSPC;
    const Case cases[] = {
        {"strict", strict, strictReason(ja, 2)},
        {"the note of the line at fault", noted, noteText(ja, noteAt(3, NoteKind::CutRowWhiteSpace))},
        {"a note of another line is no reason", noteElsewhere, ""},
        {"a refusal", refused, std::string(commandLineText(ja, CommandLineText::RegisteredEarlier))},
        {"the system's error, in the user's language", system, "ディスクの空き容量が足りません"},
        {"a success has none", success, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureReason(ja, c.outcome), c.reason);
        // The report must carry the same reason as the direct call, so the two cannot give
        // different explanations; for a success it must be empty.
        EXPECT_EQ(reportOf(ja, c.outcome, {}).reason, c.outcome.succeeded() ? "" : c.reason);
    }
    EXPECT_EQ(failureReason(Language::English, system), std::strerror(ENOSPC));
}

TEST(Report, CarriesWhereWhatAndTheNotesOfBothInputs) {
    CommandOutcome outcome = failedAt(7);
    // The calculation note has to come first in the report, and its path is taken from the input
    // paths given to reportOf, since the note itself names only which file it is about.
    outcome.calculationNotes.add(
        ReadingNote{NoteFile::Calculation, 2, NoteKind::CalcEmptyDataLine, 0, 2, 0, ",,,,,,"});
    outcome.cuttingNotes.add(noteAt(7, NoteKind::CutRowWhiteSpace));
    const Report r = reportOf(Language::English, outcome, {"/in/cut.csv", "/in/calc.csv", "/ntbl"});
    EXPECT_EQ(r.end, ReportEnd::Failed);
    EXPECT_EQ(r.row.message, msg::CuttingRowsInvalid);
    EXPECT_EQ(r.row.exitStatus, exit_status::RegistrationFailed);
    // The report keeps the catalogue's English text, here the two quotation marks, and not the
    // wording of the command line.
    EXPECT_EQ(r.text, "\"\"");
    EXPECT_EQ(r.whereText(), "/in/cut.csv:7");
    EXPECT_EQ(r.detail(), "/in/cut.csv:7: " + r.reason);
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_EQ(r.notes[0].path, "/in/calc.csv");
    EXPECT_TRUE(r.notes[0].ofCalculationFile);
    EXPECT_EQ(r.notes[1], (ReportNote{"/in/cut.csv", 7, r.reason, false}));
    EXPECT_EQ(r.noteTotal, 2u);
}

TEST(Report, TellsAKeptFileFromAReplacedOne) {
    CommandOutcome declined;
    declined.result = RegistrationResult::Declined;
    declined.conditionFile = "/ntbl/COND/STANDARD/ball/a.csv";
    // The last argument says that a file stood at the destination. For a declined run the path is
    // still reported as the destination, but nothing counts as written.
    const Report kept = reportOf(Language::English, declined, {}, true);
    EXPECT_EQ(kept.end, ReportEnd::Kept);
    EXPECT_EQ(kept.destination, declined.conditionFile);
    EXPECT_EQ(kept.written, "");
    EXPECT_EQ(kept.row.exitStatus, exit_status::Declined);

    CommandOutcome done;
    done.conditionFile = "/ntbl/COND/STANDARD/ball/a.csv";
    // The same successful outcome gives both answers, so replaced follows the argument and cannot
    // be read from the outcome alone.
    EXPECT_TRUE(reportOf(Language::English, done, {}, true).replaced);
    EXPECT_FALSE(reportOf(Language::English, done, {}, false).replaced);
    EXPECT_EQ(reportOf(Language::English, done, {}).written, done.conditionFile);
}

}  // namespace
}  // namespace vorlix::testing
