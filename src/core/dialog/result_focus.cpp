// SPDX-License-Identifier: MIT
#include "dialog/result_focus.h"

#include <algorithm>
#include <array>

namespace vorlix {
namespace {

using C = ControlId;

struct FocusRow {
    StageResult result;
    ControlId focus;
};

// A row built with this equals only a Validation rejected by the same check; an accepted one has
// an empty rejectedBy and matches no row.
constexpr Validation rejected(PathCheck check) noexcept { return Validation{check}; }

// The rows cover the same results as kMessages in results.cpp. A failure added there but not here
// would show its message with the focus on CutFile.
constexpr std::array kFocus{
    FocusRow{rejected(PathCheck::CutFileNotSet), C::RefCutFile},
    FocusRow{rejected(PathCheck::CutFileMissing), C::RefCutFile},
    FocusRow{rejected(PathCheck::CutFileIsFolder), C::RefCutFile},
    FocusRow{rejected(PathCheck::CalFileNotSet), C::RefCalFile},
    FocusRow{rejected(PathCheck::CalFileMissing), C::RefCalFile},
    FocusRow{rejected(PathCheck::CalFileIsFolder), C::RefCalFile},
    FocusRow{rejected(PathCheck::NtblNotSet), C::RefNTBL},
    FocusRow{rejected(PathCheck::NtblMissing), C::RefNTBL},
    FocusRow{rejected(PathCheck::NtblNotFolder), C::RefNTBL},
    FocusRow{rejected(PathCheck::NtblWithoutCond), C::RefNTBL},
    FocusRow{CalcResult::CannotOpen, C::RefCalFile},
    FocusRow{CalcResult::Invalid, C::OpenCalFile},
    FocusRow{RegistrationResult::CutFileCannotOpen, C::RefCutFile},
    FocusRow{RegistrationResult::ToolTypeInvalid, C::OpenCutFile},
    FocusRow{RegistrationResult::CondFileCannotOpen, C::RefNTBL},
    FocusRow{RegistrationResult::WorkMaterialInvalid, C::OpenCutFile},
    FocusRow{RegistrationResult::CuttingRowsInvalid, C::OpenCutFile},
    FocusRow{Completion{}, C::PreviwCndFile},
};

}  // namespace

// Equality of the variants compares the alternative first and its value second, so a CalcResult
// cannot match a RegistrationResult row that happens to have the same number.
ControlId focusOf(const StageResult& result) noexcept {
    const auto it =
        std::find_if(kFocus.begin(), kFocus.end(), [&](const FocusRow& row) { return row.result == result; });
    return it == kFocus.end() ? C::CutFile : it->focus;
}

}  // namespace vorlix
