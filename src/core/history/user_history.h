// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "history/history_store.h"

namespace vorlix {

// The user's history as both programs use it: the store in the state folder
// ($XDG_STATE_HOME/vorlix/history, else ~/.local/state/vorlix/history) with
// the limits of "history.conf" in the configuration folder
// ($XDG_CONFIG_HOME/vorlix, else ~/.config/vorlix) and of the environment.
struct UserHistory {
    std::unique_ptr<HistoryStore> store;  // nothing when off or unusable
    bool off = false;                     // a limit of zero: nothing is kept, and nothing said
    int error = 0;                        // why the store cannot be used
    std::vector<std::string> ignored;     // settings not understood, to be shown once
};

// Opens it. A history turned off makes no folder, unless `openWhenOff` (to
// list or restore the versions kept before); its store then keeps nothing.
UserHistory openUserHistory(bool openWhenOff = false, HistoryOptions options = {});

// The configuration folder of this program, or empty when no home is known.
std::string configFolder();

}  // namespace vorlix
