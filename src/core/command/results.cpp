// SPDX-License-Identifier: MIT
#include "command/results.h"

#include <algorithm>
#include <array>

namespace vorlix {
namespace {

using C = ControlId;

constexpr int key(PathCheck c) noexcept { return static_cast<int>(c); }
constexpr int key(CalcResult r) noexcept { return static_cast<int>(r); }
constexpr int key(RegistrationResult r) noexcept { return static_cast<int>(r); }

// Every failure names the control to act on: a browse button for a path to
// choose again, an edit button for a file to correct.
constexpr std::array kRows{
    ReportRow{Stage::Validation, key(PathCheck::CutFileNotSet), {msg::CutFileNotSet, C::RefCutFile}},
    ReportRow{Stage::Validation, key(PathCheck::CutFileMissing), {msg::CutFileMissing, C::RefCutFile}},
    ReportRow{Stage::Validation, key(PathCheck::CutFileIsFolder), {msg::CutFileInvalid, C::RefCutFile}},
    ReportRow{Stage::Validation, key(PathCheck::CalFileNotSet), {msg::CalFileNotSet, C::RefCalFile}},
    ReportRow{Stage::Validation, key(PathCheck::CalFileMissing), {msg::CalFileMissing, C::RefCalFile}},
    ReportRow{Stage::Validation, key(PathCheck::CalFileIsFolder), {msg::CalFileInvalid, C::RefCalFile}},
    ReportRow{Stage::Validation, key(PathCheck::NtblNotSet), {msg::NtblNotSet, C::RefNTBL}},
    ReportRow{Stage::Validation, key(PathCheck::NtblMissing), {msg::NtblMissing, C::RefNTBL}},
    ReportRow{Stage::Validation, key(PathCheck::NtblNotFolder), {msg::NtblNotFolder, C::RefNTBL}},
    ReportRow{Stage::Validation, key(PathCheck::NtblWithoutCond), {msg::NtblNoCond, C::RefNTBL}},
    ReportRow{Stage::Calculation, key(CalcResult::CannotOpen), {msg::CalFileCannotOpen, C::RefCalFile}},
    ReportRow{Stage::Calculation, key(CalcResult::Invalid), {msg::CalFileInvalidContent, C::OpenCalFile}},
    ReportRow{Stage::Registration,
              key(RegistrationResult::CutFileCannotOpen),
              {msg::CutFileCannotOpen, C::RefCutFile}},
    ReportRow{Stage::Registration,
              key(RegistrationResult::ToolTypeInvalid),
              {msg::ToolTypeInvalid, C::OpenCutFile}},
    ReportRow{Stage::Registration,
              key(RegistrationResult::CondFileCannotOpen),
              {msg::CondFileCannotOpen, C::RefNTBL}},
    ReportRow{Stage::Registration,
              key(RegistrationResult::WorkMaterialInvalid),
              {msg::WorkMatInvalid, C::OpenCutFile}},
    ReportRow{Stage::Registration,
              key(RegistrationResult::CuttingRowsInvalid),
              {msg::CuttingRowsInvalid, C::OpenCutFile}},
    ReportRow{Stage::Completed, 0, {msg::Registered, C::PreviwCndFile}},
};

Report find(Stage stage, int k) noexcept {
    const auto it = std::find_if(kRows.begin(), kRows.end(),
                                 [&](const ReportRow& row) { return row.stage == stage && row.key == k; });
    return it == kRows.end() ? Report{} : it->report;
}

}  // namespace

Report reportOf(PathCheck check) noexcept { return find(Stage::Validation, key(check)); }
Report reportOf(CalcResult result) noexcept { return find(Stage::Calculation, key(result)); }
Report reportOf(RegistrationResult result) noexcept { return find(Stage::Registration, key(result)); }
Report completionReport() noexcept { return find(Stage::Completed, 0); }

std::span<const ReportRow> reportTable() noexcept { return kRows; }

}  // namespace vorlix
