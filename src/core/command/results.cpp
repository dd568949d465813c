// SPDX-License-Identifier: MIT
#include "command/results.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <type_traits>

#include "catalogue/command_line_texts.h"
#include "command/restore_command.h"

namespace vorlix {
namespace {

template <Stage S>
using AlternativeOf = std::variant_alternative_t<static_cast<std::size_t>(S), StageResult>;
// stageOf casts the variant's index straight to a Stage, so the alternatives of StageResult must
// stand in the order of the Stage values. These four checks stop the build when one is moved.
static_assert(std::is_same_v<AlternativeOf<Stage::Validation>, Validation>);
static_assert(std::is_same_v<AlternativeOf<Stage::Calculation>, CalcResult>);
static_assert(std::is_same_v<AlternativeOf<Stage::Registration>, RegistrationResult>);
static_assert(std::is_same_v<AlternativeOf<Stage::Completed>, Completion>);

// A result as the table keys it: a path check, a stage's own code, the press
// completed, or a restore's code.
using Key =
    std::variant<ValidationResult, PathCheck, CalcResult, RegistrationResult, Completion, RestoreResult>;

// The key's type is part of the match, so results of different enums that share a name or a number
// keep separate rows.
struct Row {
    Key result;
    ResultRow shown;
};

namespace x = exit_status;
using F = Focus;

// One row per result: what the user is shown, where the focus goes, how the
// command line ends. A stage's own success, a declined and a cancelled
// replacement show nothing.
constexpr std::array kRows{
    Row{ValidationResult::Accepted, {0, F::CutFile, x::Registered}},
    Row{PathCheck::CutFileNotSet, {msg::CutFileNotSet, F::RefCutFile, x::InvalidInput}},
    Row{PathCheck::CutFileMissing, {msg::CutFileMissing, F::RefCutFile, x::InvalidInput}},
    Row{PathCheck::CutFileIsFolder, {msg::CutFileInvalid, F::RefCutFile, x::InvalidInput}},
    Row{PathCheck::CalFileNotSet, {msg::CalFileNotSet, F::RefCalFile, x::InvalidInput}},
    Row{PathCheck::CalFileMissing, {msg::CalFileMissing, F::RefCalFile, x::InvalidInput}},
    Row{PathCheck::CalFileIsFolder, {msg::CalFileInvalid, F::RefCalFile, x::InvalidInput}},
    Row{PathCheck::NtblNotSet, {msg::NtblNotSet, F::RefNTBL, x::InvalidInput}},
    Row{PathCheck::NtblMissing, {msg::NtblMissing, F::RefNTBL, x::InvalidInput}},
    Row{PathCheck::NtblNotFolder, {msg::NtblNotFolder, F::RefNTBL, x::InvalidInput}},
    Row{PathCheck::NtblWithoutCond, {msg::NtblNoCond, F::RefNTBL, x::InvalidInput}},
    Row{CalcResult::Loaded, {0, F::CutFile, x::Registered}},
    Row{CalcResult::CannotOpen, {msg::CalFileCannotOpen, F::RefCalFile, x::CalculationRejected}},
    Row{CalcResult::Invalid, {msg::CalFileInvalidContent, F::OpenCalFile, x::CalculationRejected}},
    Row{RegistrationResult::Registered, {0, F::CutFile, x::Registered}},
    Row{RegistrationResult::Declined, {0, F::CutFile, x::Declined}},
    Row{RegistrationResult::Cancelled, {0, F::CutFile, x::Declined}},
    Row{RegistrationResult::CutFileCannotOpen,
        {msg::CutFileCannotOpen, F::RefCutFile, x::RegistrationFailed}},
    Row{RegistrationResult::ToolTypeInvalid, {msg::ToolTypeInvalid, F::OpenCutFile, x::RegistrationFailed}},
    Row{RegistrationResult::CondFileCannotOpen, {msg::CondFileCannotOpen, F::RefNTBL, x::RegistrationFailed}},
    Row{RegistrationResult::WorkMaterialInvalid,
        {msg::WorkMatInvalid, F::OpenCutFile, x::RegistrationFailed}},
    Row{RegistrationResult::CuttingRowsInvalid,
        {msg::CuttingRowsInvalid, F::OpenCutFile, x::RegistrationFailed}},
    Row{Completion{}, {msg::Registered, F::PreviwCndFile, x::Registered}},
    Row{RestoreResult::Restored, {msg::Restored, F::Unchanged, x::Registered}},
    Row{RestoreResult::Declined, {0, F::Unchanged, x::Declined}},
    Row{RestoreResult::NoSuchVersion, {msg::NoSuchVersion, F::Unchanged, x::InvalidInput}},
    Row{RestoreResult::VersionUnusable, {msg::VersionUnusable, F::Unchanged, x::RegistrationFailed}},
    Row{RestoreResult::CondFileCannotOpen, {msg::CondFileCannotOpen, F::Unchanged, x::RegistrationFailed}},
    Row{RestoreResult::HistoryUnavailable, {msg::HistoryUnavailable, F::Unchanged, x::RegistrationFailed}},
};

// Whether E holds an enumerator of value V: the compiler names it in the
// signature of this function ("E::Declined"), and writes a cast for a value
// without a name ("(E)-6").
constexpr bool isLetter(char c) noexcept {
    // The underscore counts as a letter because an identifier may start with one. The functions of
    // <cctype> are not constexpr, hence these two.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Takes the last word of the signature and looks at its first character.
// "...RegistrationResult::Declined]" yields "Declined", which starts with a letter, so the value
// has a name. A cast ending in "-9]" yields "9", which does not.
template <auto V>
constexpr bool isEnumerator() noexcept {
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    // Steps back over the closing bracket to the last character of the value itself.
    constexpr std::size_t end = signature.find_last_not_of("] ");
    std::size_t begin = end;
    while (begin > 0 && (isLetter(signature[begin - 1]) || isDigit(signature[begin - 1]))) --begin;
    return isLetter(signature[begin]);
}

// Wrapping the value in a Key makes the comparison cover the alternative as well as the value: a
// row for RegistrationResult::Declined does not count for RestoreResult::Declined.
template <typename E>
constexpr bool hasRow(E value) noexcept {
    return std::any_of(kRows.begin(), kRows.end(), [&](const Row& row) { return row.result == Key{value}; });
}

// Every enumerator of E from -16 to 16 has its row.
template <typename E, int... Offsets>
constexpr bool everyEnumeratorHasARow(std::integer_sequence<int, Offsets...>) noexcept {
    // Offset 0 stands for -16, 15 for -1 and 32 for 16. A value without a name passes at once, and
    // a named one must have its row.
    return ((!isEnumerator<static_cast<E>(Offsets - 16)>() || hasRow(static_cast<E>(Offsets - 16))) && ...);
}

// The 33 offsets run from 0 to 32. An enumerator outside -16 to 16 would go unnoticed, so the
// range has to grow before such a value is added.
template <typename E>
constexpr bool coversEveryEnumerator() noexcept {
    return everyEnumeratorHasARow<E>(std::make_integer_sequence<int, 33>{});
}

// Tries one value with a name and one without. If a compiler spelled signatures differently,
// isEnumerator could answer false for everything, and the four checks below would then pass
// without testing a single row.
static_assert(isEnumerator<RegistrationResult::Declined>() &&
                  !isEnumerator<static_cast<RegistrationResult>(-9)>(),
              "the compiler names enumerators as this check reads them");
// ValidationResult is not in this list because KeyOf turns a rejection into its PathCheck and uses
// only Accepted from that enum.
static_assert(coversEveryEnumerator<PathCheck>(), "a path check without its row");
static_assert(coversEveryEnumerator<CalcResult>(), "a calculation result without its row");
static_assert(coversEveryEnumerator<RegistrationResult>(), "a registration result without its row");
static_assert(coversEveryEnumerator<RestoreResult>(), "a restore result without its row");

// Compares each pair once. lookUp stops at the first match, so a second row for the same result
// would never be shown.
constexpr bool eachResultHasOneRow() noexcept {
    for (std::size_t i = 0; i < kRows.size(); ++i)
        for (std::size_t j = i + 1; j < kRows.size(); ++j)
            if (kRows[i].result == kRows[j].result) return false;
    return true;
}
static_assert(eachResultHasOneRow(), "a result with two rows");

// The table is short, so a linear search does. Key values convert to the variant by their exact
// type, which lets callers pass an enum value directly.
ResultRow lookUp(const Key& key) noexcept {
    const auto it =
        std::find_if(kRows.begin(), kRows.end(), [&](const Row& row) { return row.result == key; });
    // A key without a row gets a default ResultRow instead of reading past the end. The checks
    // above leave this for values that no enumerator names.
    return it == kRows.end() ? ResultRow{} : it->shown;
}

// The key of a stage's result: a rejected validation by its check.
struct KeyOf {
    // The check itself is the key because each one has its own message and focus, which the
    // overall validation code could not tell apart.
    Key operator()(const Validation& v) const noexcept {
        if (v.rejectedBy) return *v.rejectedBy;
        return ValidationResult::Accepted;
    }
    Key operator()(CalcResult r) const noexcept { return r; }
    Key operator()(RegistrationResult r) const noexcept { return r; }
    Key operator()(Completion c) const noexcept { return c; }
};

// Gives the number a stage returns, where KeyOf gives the row to show. A Completion counts as 0
// like any stage's success, so a caller that must tell the finished press from a single stage has
// to ask stageOf as well.
struct Code {
    std::int32_t operator()(const Validation& v) const noexcept {
        return static_cast<std::int32_t>(v.result());
    }
    std::int32_t operator()(CalcResult r) const noexcept { return static_cast<std::int32_t>(r); }
    std::int32_t operator()(RegistrationResult r) const noexcept { return static_cast<std::int32_t>(r); }
    std::int32_t operator()(Completion) const noexcept { return 0; }
};

}  // namespace

// Holds only while the variant's order matches Stage, as the static_asserts at the top ensure.
Stage stageOf(const StageResult& result) noexcept { return static_cast<Stage>(result.index()); }

std::int32_t codeOf(const StageResult& result) noexcept { return std::visit(Code{}, result); }

// First reduces the result to its key, then searches the table, so a rejected validation arrives
// at the row of the check that failed.
ResultRow rowOf(const StageResult& result) noexcept { return lookUp(std::visit(KeyOf{}, result)); }

// Restores share the table but keep rows of their own: CondFileCannotOpen shows the same message
// as in a registration, yet leaves the focus unchanged instead of moving it to RefNTBL.
ResultRow rowOf(RestoreResult result) noexcept { return lookUp(result); }

// 0 means there is nothing to show, as for a declined replacement or a stage's own success.
MessageId messageOf(const StageResult& result) noexcept { return rowOf(result).message; }

MessageId messageOf(RestoreResult result) noexcept { return rowOf(result).message; }

// An empty answer means no refusal, and report.cpp relies on that to go on to the system's error
// text.
std::string_view refusalReason(Language lang, TargetRefusal refusal) noexcept {
    switch (refusal) {
    case TargetRefusal::None: break;
    case TargetRefusal::RegisteredEarlier: return commandLineText(lang, CommandLineText::RegisteredEarlier);
    case TargetRefusal::ForeignLink: return commandLineText(lang, CommandLineText::ForeignLink);
    }
    // Reached for None and for a value outside the enumerators.
    return {};
}

}  // namespace vorlix
