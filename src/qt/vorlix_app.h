// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "dialog/editor_launcher.h"

class QTranslator;

namespace vorlix {

// The desktop entry's name without ".desktop": the Wayland app id, the X11
// window class and the AppStream id.
inline constexpr const char* kDesktopId = "io.github.vorlix.vorlix";

// The application object: the single-instance guard, the language, and the
// modal run of the main dialog.
class CVorlixApp {
public:
    // `launcher` opens files for the dialog; it must outlive run().
    explicit CVorlixApp(EditorLauncher& launcher);
    ~CVorlixApp();
    CVorlixApp(const CVorlixApp&) = delete;
    CVorlixApp& operator=(const CVorlixApp&) = delete;

    // The whole run for the arguments after the program name, as typed. A
    // second copy shows notice 2000 and ends; otherwise the main dialog runs
    // until it is closed. Returns the process exit code, 0 in both cases.
    int run(const std::vector<std::string>& arguments);

private:
    void useLanguage(Language language);

    EditorLauncher& launcher_;
    std::unique_ptr<QTranslator> qtTranslator_;
};

}  // namespace vorlix
