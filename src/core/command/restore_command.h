// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/catalogue.h"
#include "command/results.h"
#include "history/history_keeper.h"
#include "history/user_history.h"
#include "platform/file_system.h"
#include "registration/registration.h"

namespace vorlix {

// How a restore of a version ended; 0 restored, 1 declined, negative a failure.
enum class RestoreResult : std::int32_t {
    Restored = 0,
    Declined = 1,             // the user chose not to replace the file there
    NoSuchVersion = -1,       // the history holds no such version of the destination
    VersionUnusable = -2,     // the version cannot be read, or its bytes differ from its record
    CondFileCannotOpen = -3,  // the destination cannot be replaced
    HistoryUnavailable = -4,  // the history folder cannot be used, or the history is off
};

// Which version: `id` when given (the one a registration kept), else
// `number`, 1 the newest.
struct VersionChoice {
    int number = 1;
    std::string id;
};

struct RestoreOutcome {
    RestoreResult result = RestoreResult::Restored;
    std::string destination;
    int systemError = 0;
    KeptVersion kept;  // the file the restore replaced, itself kept so the restore can be undone
};

// Puts a version of `destination` (an absolute path as the history lists it)
// back through the replacement a registration uses. When a file stands there
// it asks `confirm` (the overwrite question), and when that file is not the
// one the version's registration wrote (someone registered or edited it
// since) it asks `confirmChanged` too; a No to either declines.
RestoreOutcome restoreVersion(FileSystem& files, UserHistory& history, const std::string& destination,
                              const VersionChoice& which, const ConfirmOverwrite& confirm,
                              const ConfirmOverwrite& confirmChanged);

}  // namespace vorlix
