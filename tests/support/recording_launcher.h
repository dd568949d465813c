// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "dialog/editor_launcher.h"

namespace vorlix::testing {

// Records the paths it is asked to open; answers as `starts` says.
class RecordingLauncher final : public EditorLauncher {
public:
    bool launch(const std::string& path) override {
        launched.push_back(path);
        return starts;
    }
    std::vector<std::string> launched;
    bool starts = true;
};

}  // namespace vorlix::testing
