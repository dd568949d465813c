// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "dialog/editor_launcher.h"

namespace vorlix::testing {

// Records the paths it is asked to open.
class RecordingLauncher final : public EditorLauncher {
public:
    void launch(const std::string& path) override { launched.push_back(path); }
    std::vector<std::string> launched;
};

}  // namespace vorlix::testing
