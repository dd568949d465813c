// SPDX-License-Identifier: MIT
#include "command/results.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "catalogue/command_line_texts.h"

namespace vorlix {
namespace {

// Answers how a press of the register button ended: at which stage, with which number and with
// which message. The variant index of a StageResult doubles as its Stage, and the asserts that
// follow tie the two orders together, so stageOf is a plain cast. codeOf visits the alternative
// held, while messageOf looks the whole result up in kMessages. refusalReason stands apart and
// turns a TargetRefusal into catalogue text. Nothing here keeps state between calls.
template <Stage S>
using AlternativeOf = std::variant_alternative_t<static_cast<std::size_t>(S), StageResult>;
// One assert per Stage value: reordering the alternatives of StageResult or the enumerators of
// Stage stops the build here instead of letting stageOf name the wrong stage.
static_assert(std::is_same_v<AlternativeOf<Stage::Validation>, Validation>);
static_assert(std::is_same_v<AlternativeOf<Stage::Calculation>, CalcResult>);
static_assert(std::is_same_v<AlternativeOf<Stage::Registration>, RegistrationResult>);
static_assert(std::is_same_v<AlternativeOf<Stage::Completed>, Completion>);

struct MessageRow {
    StageResult result;
    MessageId message;
};

constexpr Validation rejected(PathCheck check) noexcept { return Validation{check}; }

// Rows match on stage and value together, so CalcResult::Invalid and a rejected CalFileIsFolder
// keep different messages. A result without a row, such as an accepted Validation, gets 0; a new
// failure needs a row here before the user is told of it.
constexpr std::array kMessages{
    MessageRow{rejected(PathCheck::CutFileNotSet), msg::CutFileNotSet},
    MessageRow{rejected(PathCheck::CutFileMissing), msg::CutFileMissing},
    MessageRow{rejected(PathCheck::CutFileIsFolder), msg::CutFileInvalid},
    MessageRow{rejected(PathCheck::CalFileNotSet), msg::CalFileNotSet},
    MessageRow{rejected(PathCheck::CalFileMissing), msg::CalFileMissing},
    MessageRow{rejected(PathCheck::CalFileIsFolder), msg::CalFileInvalid},
    MessageRow{rejected(PathCheck::NtblNotSet), msg::NtblNotSet},
    MessageRow{rejected(PathCheck::NtblMissing), msg::NtblMissing},
    MessageRow{rejected(PathCheck::NtblNotFolder), msg::NtblNotFolder},
    MessageRow{rejected(PathCheck::NtblWithoutCond), msg::NtblNoCond},
    MessageRow{CalcResult::CannotOpen, msg::CalFileCannotOpen},
    MessageRow{CalcResult::Invalid, msg::CalFileInvalidContent},
    MessageRow{RegistrationResult::CutFileCannotOpen, msg::CutFileCannotOpen},
    MessageRow{RegistrationResult::ToolTypeInvalid, msg::ToolTypeInvalid},
    MessageRow{RegistrationResult::CondFileCannotOpen, msg::CondFileCannotOpen},
    MessageRow{RegistrationResult::WorkMaterialInvalid, msg::WorkMatInvalid},
    MessageRow{RegistrationResult::CuttingRowsInvalid, msg::CuttingRowsInvalid},
    MessageRow{Completion{}, msg::Registered},
};

// One overload per alternative: a type added to StageResult without its own overload makes the
// std::visit in codeOf fail to compile.
struct Code {
    std::int32_t operator()(const Validation& v) const noexcept {
        return static_cast<std::int32_t>(v.result());
    }
    std::int32_t operator()(CalcResult r) const noexcept { return static_cast<std::int32_t>(r); }
    std::int32_t operator()(RegistrationResult r) const noexcept { return static_cast<std::int32_t>(r); }
    std::int32_t operator()(Completion) const noexcept { return 0; }
};

}  // namespace

Stage stageOf(const StageResult& result) noexcept { return static_cast<Stage>(result.index()); }

std::int32_t codeOf(const StageResult& result) noexcept { return std::visit(Code{}, result); }

MessageId messageOf(const StageResult& result) noexcept {
    const auto it = std::find_if(kMessages.begin(), kMessages.end(),
                                 [&](const MessageRow& row) { return row.result == result; });
    return it == kMessages.end() ? MessageId{0} : it->message;
}

std::string_view refusalReason(Language lang, TargetRefusal refusal) noexcept {
    switch (refusal) {
    case TargetRefusal::None: break;
    case TargetRefusal::RegisteredEarlier: return commandLineText(lang, CommandLineText::RegisteredEarlier);
    case TargetRefusal::ForeignLink: return commandLineText(lang, CommandLineText::ForeignLink);
    }
    // Reached through the break of None, and by a value outside the enumeration.
    return {};
}

}  // namespace vorlix
