// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

namespace vorlix {

// Opens a file in the program the desktop associates with it, without waiting.
class EditorLauncher {
public:
    // Called once with whether a program started on the file: true when one
    // kept running for a moment or handed the file on and ended well; false
    // when none did. May come before launch() returns or later, from the
    // window's event loop.
    using Outcome = std::function<void(bool started)>;

    virtual ~EditorLauncher() = default;
    virtual void launch(const std::string& path, Outcome outcome) = 0;
};

}  // namespace vorlix
