// SPDX-License-Identifier: MIT
#include "text_reporter.h"

#include <charconv>
#include <ctime>
#include <system_error>

#include "catalogue/command_line_texts.h"
#include "catalogue/dialog_texts.h"
#include "catalogue/system_error_texts.h"
#include "fields/shown_text.h"
#include "shell_quote.h"

namespace vorlix::cli {
namespace {

constexpr std::string_view kProgram = "vorlix-register";

// A factor as the reader stored it: the shortest text that reads back the same.
std::string factorText(double value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc{} ? std::string(text, end) : std::string("?");
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string counted(std::size_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

std::string localTime(std::int64_t timeNs) {
    const std::time_t seconds = static_cast<std::time_t>(timeNs / 1000000000);
    std::tm parts{};
    char text[32] = {};
    if (::localtime_r(&seconds, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0)
        return std::to_string(seconds);
    return text;
}

// The report's file and line, quoted for a terminal.
std::string quotedWhere(const Report& report) {
    std::string where = shellQuoted(report.where.path);
    if (where.empty()) return where;
    // Appended, not concatenated: GCC 12 at -O3 warns of a false overlap in ":" + to_string().
    if (report.where.line != 0) where.append(":").append(std::to_string(report.where.line));
    if (report.row.message == msg::NoSuchVersion && report.version != 0)
        where.append(":").append(std::to_string(report.version));
    return where;
}

}  // namespace

std::string messageLine(MessageId id, std::string_view text, const std::string& where) {
    std::string line(kProgram);
    line += ": ";
    if (!where.empty()) line.append(where).append(": ");
    line.append("[").append(std::to_string(id)).append("] ");
    for (char c : text) line += c == '\n' ? ' ' : c;
    return line;
}

std::string toldLines(Language language, const QuestionReport& q, bool undoOnly) {
    std::string lines;
    const auto line = [&lines](std::string_view text) {
        lines.append(kProgram).append(": ").append(text).append("\n");
    };
    if (!undoOnly && !q.destination.empty()) line(destinationLine(language, shellQuoted(q.destination)));
    if (!undoOnly && q.version) line(versionLine(language, q.version->versionTimeNs, q.version->versionSize));
    if (!q.cannotBeUndone.empty()) line(q.cannotBeUndone);
    return lines;
}

void TextReporter::replacing(const QuestionReport& question) {
    // -q prints no paths, but a file that cannot be got back is said all the same.
    err_ << toldLines(language_, question, quiet_);
}

void TextReporter::diagnostic(const Report& report, const std::string& where, std::string_view reason) {
    std::string line = messageLine(report.row.message, report.text, where);
    if (!reason.empty()) line.append(": ").append(reason);
    err_ << line << '\n';
}

void TextReporter::remark(const std::string& where, CommandLineText text) {
    err_ << kProgram << ": " << where << ": " << commandLineText(language_, text) << '\n';
}

void TextReporter::sayNotKept(const KeptVersion& kept) {
    // A failure of its own, though the file was written: even -q says it.
    if (!kept.notKept()) return;
    std::string line = messageLine(msg::VersionNotKept, lookupText(language_, msg::VersionNotKept),
                                   shellQuoted(kept.destination));
    if (kept.result == KeepResult::Failed && kept.error != 0)
        line.append(": ").append(systemErrorText(language_, kept.error));
    err_ << line << '\n';
}

void TextReporter::note(const ReportNote& note) {
    err_ << kProgram << ": " << shellQuoted(note.path);
    if (note.line != 0) err_ << ':' << note.line;
    err_ << ": warning: " << note.text << '\n';
}

void TextReporter::outcome(const Report& report) {
    // A kept file is the only word on that file and not a success, so even -q keeps it.
    if (report.end == ReportEnd::Kept && !report.destination.empty())
        remark(shellQuoted(report.destination), CommandLineText::Kept);
    else if (report.end == ReportEnd::Done && report.replaced && !quiet_)
        remark(shellQuoted(report.destination), CommandLineText::Replaced);

    switch (report.end) {
    case ReportEnd::Kept: return;
    case ReportEnd::Failed:
        if (report.row.message != 0) diagnostic(report, quotedWhere(report), report.reason);
        return;
    case ReportEnd::Checked:
    case ReportEnd::Done: break;
    }
    if (report.row.message == 0) return;  // a stage that succeeded on its own
    const std::string destination = shellQuoted(report.written);
    // A link inside NTBL that an administrator placed leads the file elsewhere: say where.
    if (!report.realFolder.empty() && !quiet_)
        err_ << kProgram << ": " << destination << ": "
             << commandLineText(language_, CommandLineText::FolderIsALink) << shellQuoted(report.realFolder)
             << '\n';
    if (report.check) {
        const DryRunWrite& w = *report.check;
        out_.write(destination + ": " + (w.replaces ? "would replace" : "would create") + " (" +
                   counted(w.sections, "section") + ", " + counted(w.records, "record") + ")\n");
        return;
    }
    sayNotKept(report.kept);
    // As a registration under -q: nothing at all when it went well.
    if (quiet_) return;
    // Among several files, the line says which one.
    diagnostic(report, batch_ ? shellQuoted(report.input) : std::string{}, {});
    out_.write(destination + "\n");
}

void TextReporter::calculationTable(const CalcTable& table, const CalcRowSources& rows,
                                    const std::string& path) {
    constexpr std::size_t kWidth = 9;
    std::string text = shellQuoted(path) + ": calculation table as read (-: no value)\n";
    text += padded("row", 5) + padded("line", 6) + padded("label", 14);
    for (int c = 1; c <= kCalcColumns; ++c) {
        // Appended, not concatenated: GCC 12 at -O3 warns of a false overlap in "c" + to_string().
        std::string head("c");
        head.append(std::to_string(c)).append("/pc").append(std::to_string(table.column(c).processClass));
        text += padded(std::move(head), kWidth);
    }
    text += '\n';
    for (int r = 1; r <= kCalcRows; ++r) {
        const CalcRowSource& row = rows[static_cast<std::size_t>(r - 1)];
        text += padded(std::to_string(r), 5) + padded(row.line == 0 ? "-" : std::to_string(row.line), 6) +
                padded(shownText(row.label), 14);
        for (int c = 1; c <= kCalcColumns; ++c)
            text += padded(
                row.present[static_cast<std::size_t>(c - 1)] ? factorText(table.column(c).row(r)) : "-",
                kWidth);
        text += '\n';
    }
    text += padded("complete", 25);
    for (int c = 1; c <= kCalcColumns; ++c) {
        const CalcColumn& column = table.column(c);
        std::string groups;
        if (column.ncRowsComplete != 0) groups = "1-8";
        if (column.calRowsComplete != 0) groups += groups.empty() ? "8-12" : "+8-12";
        text += padded(groups.empty() ? "-" : groups, kWidth);
    }
    text += '\n';
    // The padding of the last column is no part of a line.
    std::string lines;
    for (std::size_t begin = 0, end; begin < text.size(); begin = end + 1) {
        end = text.find('\n', begin);
        const std::size_t last = text.find_last_not_of(' ', end - 1);
        lines.append(text, begin, (last == std::string::npos || last < begin ? begin : last + 1) - begin);
        lines += '\n';
    }
    out_.write(lines);
}

void TextReporter::historyEntry(const VersionReport& v) {
    if (v.number == 1) out_.write(shellQuoted(v.destination) + "\n");
    // A restore has no input files: what replaced the version was another version.
    const std::string by = v.byRestore() ? std::string(commandLineText(language_, CommandLineText::Restored))
                                         : shellQuoted(v.cuttingFile) + " " + shellQuoted(v.calculationFile);
    std::string line("  ");
    line.append(std::to_string(v.number)).append("  ").append(localTime(v.timeNs)).append("  ");
    line.append(std::to_string(v.size)).append(commandLineText(language_, CommandLineText::Bytes));
    out_.write(line.append("  ").append(by).append("\n"));
}

void TextReporter::historyMissing(const Report& report) {
    diagnostic(report, shellQuoted(report.destination), {});
}

void TextReporter::unreadableRecord(const std::string& name) {
    remark(shellQuoted(name), CommandLineText::UnreadableRecord);
}

void TextReporter::ignoredSetting(const std::string& setting) {
    err_ << kProgram << ": " << commandLineText(language_, CommandLineText::IgnoredSetting)
         << shellQuoted(setting) << '\n';
}

void TextReporter::summary(const Summary& s) {
    // The report of --check has a line for each file, and -q says only what went wrong.
    if (!s.batch || s.checked || quiet_) return;
    err_ << kProgram << ": " << batchSummaryText(language_, s.registered, s.kept, s.failed) << '\n';
}

}  // namespace vorlix::cli
