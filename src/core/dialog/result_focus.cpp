// SPDX-License-Identifier: MIT
#include "dialog/result_focus.h"

namespace vorlix {
namespace {

// The result table names a control by its number in the dialog.
constexpr bool sameNumber(Focus focus, ControlId control) noexcept {
    return static_cast<int>(focus) == static_cast<int>(control);
}
// focusOf converts by number alone, so a number changed in one enum but not in the other must stop
// the build here.
static_assert(sameNumber(Focus::CutFile, ControlId::CutFile));
static_assert(sameNumber(Focus::RefCutFile, ControlId::RefCutFile));
static_assert(sameNumber(Focus::OpenCutFile, ControlId::OpenCutFile));
static_assert(sameNumber(Focus::RefCalFile, ControlId::RefCalFile));
static_assert(sameNumber(Focus::OpenCalFile, ControlId::OpenCalFile));
static_assert(sameNumber(Focus::RefNTBL, ControlId::RefNTBL));
static_assert(sameNumber(Focus::PreviwCndFile, ControlId::PreviwCndFile));

}  // namespace

ControlId focusOf(const StageResult& result) noexcept {
    const Focus focus = rowOf(result).focus;
    // Unchanged is 0, which no ControlId has, so it is replaced before the cast. The others keep
    // their number: Focus::RefNTBL, 1011, becomes ControlId::RefNTBL.
    return focus == Focus::Unchanged ? ControlId::CutFile : static_cast<ControlId>(focus);
}

}  // namespace vorlix
