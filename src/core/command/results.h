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

// How a restore of a kept version ended (command/restore_command.h).
enum class RestoreResult : std::int32_t;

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

// The control the user should act on after a result, by its number in the
// dialog (dialog/control_id.h holds the same numbers, and checks them);
// Unchanged leaves the focus where it is.
enum class Focus : int {
    Unchanged = 0,
    CutFile = 1002,
    RefCutFile = 1003,
    OpenCutFile = 1004,
    RefCalFile = 1007,
    OpenCalFile = 1008,
    RefNTBL = 1011,
    PreviwCndFile = 1013,
};

// The exit statuses of vorlix-register, in rising order of weight.
namespace exit_status {
inline constexpr int Registered = 0;
inline constexpr int Declined = 1;
inline constexpr int Usage = 2;
inline constexpr int InvalidInput = 3;
inline constexpr int CalculationRejected = 4;
inline constexpr int RegistrationFailed = 5;
inline constexpr int OutputFailed = 6;
}  // namespace exit_status

// What the user is shown for one result: its message (0 for none), the
// control focused before it, and the exit status of the command line.
struct ResultRow {
    MessageId message = 0;
    Focus focus = Focus::Unchanged;
    int exitStatus = 0;
};

// The row of `result`, from the one table that holds every result.
ResultRow rowOf(const StageResult& result) noexcept;
ResultRow rowOf(RestoreResult result) noexcept;

Stage stageOf(const StageResult& result) noexcept;
// The stage's number for `result`: 0 on success (and Completion), 1 declined, negative on failure.
std::int32_t codeOf(const StageResult& result) noexcept;
// The message the user is shown for `result`: the error of a failure, 2102
// for Completion, 0 when nothing is shown (a single stage's success, Declined,
// Cancelled).
MessageId messageOf(const StageResult& result) noexcept;
// The message of a restore: Restored 2103, the failures 2021, 2022, 2016, 2023; 0 for Declined.
MessageId messageOf(RestoreResult result) noexcept;

// Why a condition file was refused, in `lang`, as a reason after the message;
// empty for None.
std::string_view refusalReason(Language lang, TargetRefusal refusal) noexcept;

}  // namespace vorlix
