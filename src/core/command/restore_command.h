// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// What a question before a restore is told: the file it replaces, by its
// full path, and the version that would take its place.
struct RestoreFacts {
    std::string destination;
    std::int64_t versionTimeNs = 0;  // when the version was kept, nanoseconds since 1970
    std::uint64_t versionSize = 0;
};
struct RestoreOutcome {
    RestoreResult result = RestoreResult::Restored;
    std::string destination;
    int systemError = 0;
    // Why CondFileCannotOpen came before any write, as a registration says it
    // (a link on the way there that belongs to another user).
    TargetRefusal refusal = TargetRefusal::None;
    KeptVersion kept;  // the file the restore replaced, itself kept so the restore can be undone
    // The version put back, or that would have been; its destination empty
    // when no version was found.
    RestoreFacts facts;
};

using ConfirmRestore = std::function<bool(const RestoreFacts& facts)>;

// Puts a version of `destination` (an absolute path as the history lists it)
// back through the replacement a registration uses. When a file stands there
// it asks `confirm` (the overwrite question), and when that file is not the
// one the version's registration wrote (someone registered or edited it
// since) it asks `confirmChanged` too; a No to either declines. The file is
// found and opened as a registration finds it: below `COND/STANDARD/<tool
// type>` of its NTBL folder, each folder inside the one before, a link on the
// way followed only when it is the user's, root's or the NTBL owner's, and
// that one folder held from the question to the rename.
RestoreOutcome restoreVersion(FileSystem& files, UserHistory& history, const std::string& destination,
                              const VersionChoice& which, const ConfirmRestore& confirm,
                              const ConfirmRestore& confirmChanged);
// The folder of `destination` as a registration reaches it: its NTBL folder
// and the steps below it ({"COND", "STANDARD", tool type}), or, for a folder
// that a link once led to, the root and every folder of its path.
struct DestinationSteps {
    std::string base;
    std::vector<std::string> steps;
};
DestinationSteps destinationSteps(const std::string& destination);

}  // namespace vorlix
