// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace vorlix {

// Opens a file in the program the desktop associates with it, without waiting.
class EditorLauncher {
public:
    virtual ~EditorLauncher() = default;
    virtual void launch(const std::string& path) = 0;
};

}  // namespace vorlix
