// SPDX-License-Identifier: MIT
#pragma once

#include "reporter.h"

namespace vorlix::cli {

// --json: one JSON object a line on standard output for each event, for
// dashboards and scripts; the manual page gives every event's members.
class JsonReporter final : public Reporter {
public:
    explicit JsonReporter(Output& out) noexcept : out_(out) {}

    void note(const ReportNote& note) override;
    void calculationTable(const CalcTable& table, const CalcRowSources& rows,
                          const std::string& path) override;
    // Told in the question's event.
    void replacing(const QuestionReport&) override {}
    void answered(const QuestionReport& question) override;
    void outcome(const Report& report) override;
    void historyEntry(const VersionReport& version) override;
    void historyMissing(const Report& report) override;
    void unreadableRecord(const std::string& name) override;
    void ignoredSetting(const std::string& setting) override;
    void summary(const Summary& summary) override;

private:
    Output& out_;
};

}  // namespace vorlix::cli
