// SPDX-License-Identifier: MIT
#include "json_reporter.h"

#include <charconv>
#include <ctime>
#include <system_error>

#include "json_writer.h"

namespace vorlix::cli {
namespace {

// The member "by" is a fixed word for scripts, apart from the translated texts beside it.
std::string_view byText(AnsweredBy by) {
    switch (by) {
    case AnsweredBy::User: return "user";
    case AnsweredBy::Option: return "option";
    case AnsweredBy::NoTerminal: return "no-terminal";
    case AnsweredBy::Check: return "check";
    }
    // Reached only by a value outside the four enumerators; a new one needs its own case, or it
    // would be reported as "user".
    return "user";
}

// A time as ISO 8601 in UTC, to the second: "2027-01-03T00:20:38Z".
std::string utcTime(std::int64_t timeNs) {
    // Integer division drops the part below a second: 1999999999 ns gives 1, shown as
    // 1970-01-01T00:00:01Z.
    const std::time_t seconds = static_cast<std::time_t>(timeNs / 1000000000);
    std::tm parts{};
    char text[32] = {};
    // The 20 characters of a four-digit year and the terminator fit in the 32 bytes. If the
    // conversion or the formatting fails, the result is the plain count of seconds, still as a
    // string.
    if (::gmtime_r(&seconds, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0)
        return std::to_string(seconds);
    return text;
}

// Without a precision, to_chars gives the shortest digits that read back as the same double, so
// 0.1 stays 0.1. It ignores the locale, so the decimal point cannot become a comma, which would
// split the number in the array.
std::string factorText(double value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating zero, so the string is built from the range up to end.
    return ec == std::errc{} ? std::string(text, end) : std::string("0");
}

// Both members are written whatever the result: the id is null unless a version was kept, and
// notKept() is asked in every case.
void addKept(JsonLine& line, const KeptVersion& kept) {
    line.addOrNull("kept_version", kept.result == KeepResult::Kept ? kept.id : std::string{});
    line.add("not_kept", kept.notKept());
}

}  // namespace

// The casts to std::uint64_t here and below choose one overload of add: an integer type that
// matches none exactly, such as unsigned int, would be ambiguous between them.
void JsonReporter::note(const ReportNote& note) {
    out_.write(JsonLine("note")
                   .add("file", note.path)
                   .add("line", static_cast<std::uint64_t>(note.line))
                   .add("text", note.text)
                   .add("input", note.ofCalculationFile ? "calculation" : "cutting")
                   .text());
}

// Writes one event for each of the kCalcRows rows, so a reader needs no state between lines. The
// table is addressed from 1 and the row sources from 0, hence the r - 1 and c - 1.
void JsonReporter::calculationTable(const CalcTable& table, const CalcRowSources& rows,
                                    const std::string& path) {
    for (int r = 1; r <= kCalcRows; ++r) {
        const CalcRowSource& row = rows[static_cast<std::size_t>(r - 1)];
        std::string values = "[";
        for (int c = 1; c <= kCalcColumns; ++c) {
            if (c > 1) values += ",";
            // A cell not marked present becomes null and not the number the table holds there, so
            // a reader can tell a missing factor from a stored one. A row with its second cell
            // absent begins like [1.5,null,2.
            values +=
                row.present[static_cast<std::size_t>(c - 1)] ? factorText(table.column(c).row(r)) : "null";
        }
        values += "]";
        // The array goes in through addJson; add would quote it and turn it into a string.
        out_.write(JsonLine("calculation_row")
                       .add("file", path)
                       .add("row", r)
                       .add("line", static_cast<std::uint64_t>(row.line))
                       .add("label", row.label)
                       .addJson("values", values)
                       .text());
    }
}

// Session::ask calls this once the answer is known, whoever gave it. Notes of the calculation file
// told for this question have already been written as their own events, and calculation_notes
// counts them.
void JsonReporter::answered(const QuestionReport& q) {
    JsonLine line("question");
    line.add("id", static_cast<int>(q.message))
        .add("file", q.fileName)
        .add("text", q.text)
        .add("answer", q.answer)
        .add("by", byText(q.by))
        .add("destination", q.destination)
        .add("calculation_notes", static_cast<std::uint64_t>(q.calculationNotes))
        .addOrNull("cannot_be_undone", q.cannotBeUndone);
    // The three version members are present in every question event, null when no restore is
    // involved, so a reader can rely on the keys.
    if (q.version)
        line.add("version_time", utcTime(q.version->versionTimeNs))
            .add("version_time_ns", q.version->versionTimeNs)
            .add("version_size", q.version->versionSize);
    else
        line.addJson("version_time", "null")
            .addJson("version_time_ns", "null")
            .addJson("version_size", "null");
    out_.write(line.text());
}

// Writes at most one event for an ended registration or restore. Kept, failed and checked return
// from inside the switch; only Done goes on to the code after it.
void JsonReporter::outcome(const Report& report) {
    const auto notes = static_cast<std::uint64_t>(report.noteTotal);
    switch (report.end) {
    // This end is about the destination file and is counted as kept in the summary;
    // KeepResult::Kept in addKept is about a stored version.
    case ReportEnd::Kept:
        out_.write(JsonLine("kept")
                       .addOrNull("file", report.input)
                       .add("destination", report.destination)
                       .add("status", report.row.exitStatus)
                       .add("notes", notes)
                       .text());
        return;
    case ReportEnd::Failed: {
        out_.write(JsonLine("failed")
                       .addOrNull("file", report.input)
                       .add("id", static_cast<int>(report.row.message))
                       .add("text", report.text)
                       .add("where", report.where.path)
                       .add("line", static_cast<std::uint64_t>(report.where.line))
                       .add("reason", report.reason)
                       .add("status", report.row.exitStatus)
                       .add("notes", notes)
                       .text());
        return;
    }
    case ReportEnd::Checked: {
        // A report that ends as Checked must carry its check value, as it is dereferenced without
        // a test.
        const DryRunWrite& w = *report.check;
        out_.write(JsonLine("checked")
                       .addOrNull("file", report.input)
                       .add("destination", report.written)
                       .add("would", w.replaces ? "replace" : "create")
                       .add("sections", static_cast<std::uint64_t>(w.sections))
                       .add("records", static_cast<std::uint64_t>(w.records))
                       .addOrNull("real_folder", report.realFolder)
                       .add("notes", notes)
                       .text());
        return;
    }
    case ReportEnd::Done: break;
    }
    // Message 0 means there is nothing to tell: no event is written, though the session still
    // counts the file as registered.
    if (report.row.message == 0) return;
    JsonLine line("registered");
    line.addOrNull("file", report.input)
        .add("destination", report.written)
        .add("id", static_cast<int>(report.row.message))
        .add("text", report.text)
        .add("replaced", report.replaced)
        .addOrNull("real_folder", report.realFolder);
    addKept(line, report.kept);
    out_.write(line.add("notes", notes).text());
}

// Two versions can share the same "time", as 1500000000 and 1900000000 ns both end in 00:00:01Z;
// time_ns tells them apart.
void JsonReporter::historyEntry(const VersionReport& v) {
    out_.write(JsonLine("history")
                   .add("destination", v.destination)
                   .add("version", v.number)
                   .add("time", utcTime(v.timeNs))
                   .add("time_ns", v.timeNs)
                   .add("size", v.size)
                   .addOrNull("cutting_file", v.cuttingFile)
                   .addOrNull("calculation_file", v.calculationFile)
                   .text());
}

// Has no status member: listHistory sends this report here and not through presentOutcome, so it
// does not enter the counts of the summary.
void JsonReporter::historyMissing(const Report& report) {
    out_.write(JsonLine("missing")
                   .add("destination", report.destination)
                   .add("id", static_cast<int>(report.row.message))
                   .add("text", report.text)
                   .text());
}

void JsonReporter::unreadableRecord(const std::string& name) {
    out_.write(JsonLine("unreadable").add("name", name).text());
}

void JsonReporter::ignoredSetting(const std::string& setting) {
    out_.write(JsonLine("ignored_setting").add("setting", setting).text());
}

// The last event of a run in every mode; after a history listing that could be opened the counts
// are all 0. Files that --check would register are counted in "registered" too, and their own
// events are named "checked".
void JsonReporter::summary(const Summary& s) {
    out_.write(JsonLine("summary")
                   .add("registered", static_cast<std::uint64_t>(s.registered))
                   .add("kept", static_cast<std::uint64_t>(s.kept))
                   .add("failed", static_cast<std::uint64_t>(s.failed))
                   .add("status", s.status)
                   .text());
}

}  // namespace vorlix::cli
