// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

#include "calc/calculation_reader.h"
#include "catalogue/catalogue.h"
#include "command/control_id.h"
#include "registration/registration.h"

namespace vorlix {

// The stages of a press of the register button, in the order they run.
enum class Stage { Validation, Calculation, Registration, Completed };

// How each stage ended: ValidationResult here, CalcResult and
// RegistrationResult beside their stages. The numbers are the stages' own
// result codes: 0 is success, a negative code a failure the user is told of,
// and the registration alone returns 1 when the user declined to replace a file.
enum class ValidationResult : std::int32_t {
    Accepted = 0,
    Rejected = -1,  // one of the checks of PathCheck failed
};

// The checks of the three paths, in the order they run; the first that holds
// rejects the inputs.
enum class PathCheck {
    CutFileNotSet,
    CutFileMissing,
    CutFileIsFolder,
    CalFileNotSet,
    CalFileMissing,
    CalFileIsFolder,
    NtblNotSet,
    NtblMissing,
    NtblNotFolder,
    NtblWithoutCond,
};

// What the user is shown for a way a press can end, and where the focus goes
// before it is shown.
struct Report {
    MessageId message = 0;
    ControlId focus = ControlId::CutFile;
    bool operator==(const Report&) const = default;
};

Report reportOf(PathCheck check) noexcept;
// For the failures only: not for Loaded, Registered or Declined.
Report reportOf(CalcResult result) noexcept;
Report reportOf(RegistrationResult result) noexcept;
// The completion: information 2102, the focus on the preview button.
Report completionReport() noexcept;

// One row of the table behind reportOf: a stage, the result (for validation
// the index of the PathCheck), and its report.
struct ReportRow {
    Stage stage;
    int key;
    Report report;
};
std::span<const ReportRow> reportTable() noexcept;

}  // namespace vorlix
