// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dialog/editor_launcher.h"

namespace vorlix::testing {

// Records the paths it is asked to open; answers as `starts` says, at once,
// or, with `deferred`, only when the test calls answer().
class RecordingLauncher final : public EditorLauncher {
public:
    void launch(const std::string& path, Outcome outcome) override {
        launched.push_back(path);
        if (deferred)
            pending.push_back(std::move(outcome));
        else
            outcome({starts, starts ? std::vector<LaunchAttempt>{} : failures});
    }
    // Gives the oldest pending launch its outcome.
    void answer(bool started) {
        Outcome outcome = std::move(pending.front());
        pending.erase(pending.begin());
        outcome({started, started ? std::vector<LaunchAttempt>{} : failures});
    }
    std::vector<std::string> launched;
    std::vector<Outcome> pending;
    bool starts = true;
    std::vector<LaunchAttempt> failures;  // what a launch that starts nothing reports
    bool deferred = false;
};

}  // namespace vorlix::testing
