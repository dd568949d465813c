// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalogue/dialog_texts.h"

namespace vorlix {

// A program tried on a file that did not open it, and how.
struct LaunchAttempt {
    std::string program;  // its desktop entry's id, or the fixed editor's name
    LaunchEnd end = LaunchEnd::NotStarted;
    int number = 0;       // the exit status or the signal
    std::string message;  // the system's words when it did not start
    bool operator==(const LaunchAttempt&) const = default;
};

// Whether a program started on the file, and each tried before that did not.
struct LaunchReport {
    bool started = false;
    std::vector<LaunchAttempt> failed;
};

// Opens a file in the program the desktop associates with it, without waiting.
class EditorLauncher {
public:
    // Called once with whether a program started on the file: true when one
    // kept running for a moment or handed the file on and ended well; false
    // when none did. May come before launch() returns or later, from the
    // window's event loop.
    using Outcome = std::function<void(const LaunchReport& report)>;

    virtual ~EditorLauncher() = default;
    virtual void launch(const std::string& path, Outcome outcome) = 0;
};

}  // namespace vorlix
