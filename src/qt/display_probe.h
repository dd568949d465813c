// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

class QWidget;

#include "app/startup.h"

namespace vorlix {

// Asks the display servers themselves, as the toolkit's platforms would
// connect to them: a connection opened and closed at once.
class SystemDisplayProbe final : public DisplayProbe {
public:
    bool x11Answers(std::string_view display) const override;
    bool waylandAnswers() const override;
};

// While it exists, a fatal message of the toolkit (no platform could be
// started after all) ends the program with the one no-display line and
// status 1 instead of Qt's abort; other messages wait and are passed on when
// it ends. Made just before the QApplication and ended right after it.
class ToolkitStartGuard {
public:
    ToolkitStartGuard();
    ~ToolkitStartGuard();
    ToolkitStartGuard(const ToolkitStartGuard&) = delete;
    ToolkitStartGuard& operator=(const ToolkitStartGuard&) = delete;
};

// Names `window` on X11 after its desktop entry (WM_CLASS, both parts), so
// a desktop matches it with the entry's StartupWMClass; Qt would name it
// after the program. Elsewhere (Wayland takes the desktop file name as the
// app id) nothing happens.
void setX11WindowClass(QWidget& window, std::string_view name);

}  // namespace vorlix
