// SPDX-License-Identifier: MIT
#pragma once

namespace vorlix {

// Controls of the main dialog, by their identifiers. A result names
// the one the user should act on.
enum class ControlId : int {
    Close = 2,
    CutFileLabel = 1001,
    CutFile = 1002,
    RefCutFile = 1003,
    OpenCutFile = 1004,
    CalFileLabel = 1005,
    CalFile = 1006,
    RefCalFile = 1007,
    OpenCalFile = 1008,
    NtblLabel = 1009,
    NtblPath = 1010,
    RefNTBL = 1011,
    RegCndFile = 1012,
    PreviwCndFile = 1013,
};

}  // namespace vorlix
