// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace vorlix {

// Opens a file in the program the desktop associates with it, without waiting.
class EditorLauncher {
public:
    virtual ~EditorLauncher() = default;
    // True once a program has been started on `path`; false when none could be.
    virtual bool launch(const std::string& path) = 0;
};

}  // namespace vorlix
