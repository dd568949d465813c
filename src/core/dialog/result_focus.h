// SPDX-License-Identifier: MIT
#pragma once

#include "command/results.h"
#include "dialog/control_id.h"

namespace vorlix {

// The control the dialog focuses before it shows the message of `result`: a
// browse button for a path to choose again, an edit button for a file to
// correct, the preview button after a Completion; CutFile for a result that
// shows no message.
ControlId focusOf(const StageResult& result) noexcept;

}  // namespace vorlix
