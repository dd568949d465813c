// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "calc/calculation_reader.h"
#include "catalogue/catalogue.h"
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

// The checks of the three paths: accepted, or rejected by the first check that held.
struct Validation {
    std::optional<PathCheck> rejectedBy;

    ValidationResult result() const noexcept {
        return rejectedBy ? ValidationResult::Rejected : ValidationResult::Accepted;
    }
    bool operator==(const Validation&) const = default;
};

// All three stages returned 0.
struct Completion {
    bool operator==(const Completion&) const = default;
};

// The result of the stage that ended a press, in that stage's own type: the
// alternative is the stage, so no stage can carry another stage's code.
using StageResult = std::variant<Validation, CalcResult, RegistrationResult, Completion>;

Stage stageOf(const StageResult& result) noexcept;
// The stage's number for `result`: 0 on success (and Completion), 1 declined, negative on failure.
std::int32_t codeOf(const StageResult& result) noexcept;
// The message the user is shown for `result`: the error of a failure, 2102
// for Completion, 0 when nothing is shown (a single stage's success, Declined,
// Cancelled).
MessageId messageOf(const StageResult& result) noexcept;

// Why a condition file was refused, in `lang`, as a reason after the message;
// empty for None.
std::string_view refusalReason(Language lang, TargetRefusal refusal) noexcept;

}  // namespace vorlix
