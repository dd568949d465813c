// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calc/calc_table.h"
#include "catalogue/catalogue.h"
#include "dialog/window_port.h"

namespace vorlix {

// Which stage ended a press of the register button, and with what result.
struct CommandOutcome {
    enum class Stage { Validation, Calculation, Registration, Completed };
    Stage stage = Stage::Completed;
    int result = 0;
};

// The main dialog's state and every rule it follows, without any toolkit: the
// window is reached only through the port. Each handler is what the window
// calls for the event it is named after.
class CVorlixDlg {
public:
    CVorlixDlg(WindowPort& port, Language language, EditorLauncher* launcher = nullptr);

    // Title, captions from the catalogue, initial enabling, focus in CutFile.
    void onInitDialog();
    // A window-menu command; 16 to 31 open the version box.
    void onSysCommand(unsigned commandId);

    void onRefCutFile();
    void onRefCalFile();
    void onRefNTBL();
    void onKillFocusCutFile();
    void onKillFocusCalFile();
    void onKillFocusNtblPath();
    // Enables RegCndFile when both files were accepted and the folder exists.
    void updateCommandButtons();

    // The register button: validation, calculation file, registration, then
    // the completion box and the preview button.
    void onRegCndFile() { (void)runRegistrationCommand(); }
    CommandOutcome runRegistrationCommand();

    // 0, or -1 after the error box of the first check that failed.
    int validateInputs();
    // 0 with the table filled; -1 cannot open, -2 invalid, after the error box.
    int readCalculationFile();
    // 0 written, 1 declined, -1 to -5 after the error box.
    int registerConditionFile();

    void onOpenCutFile();
    void onOpenCalFile();
    void onPreviwCndFile();
    // Starts the associated program on `path`, or shows 2012 when it cannot be read.
    void openInEditor(const std::string& path);

    const std::string& cutFilePath() const noexcept { return cutFilePath_; }
    const std::string& calFilePath() const noexcept { return calFilePath_; }
    const std::string& ntblPath() const noexcept { return ntblPath_; }
    const std::string& lastCondFilePath() const noexcept { return lastCondFilePath_; }
    const CalcTable& calcTable() const noexcept { return calcTable_; }
    Language language() const noexcept { return language_; }

private:
    std::string text(MessageId id) const { return std::string(lookupText(language_, id)); }
    void showError(ControlId focus, MessageId id, std::string file = {}, std::size_t line = 0);
    void browseFile(ControlId field, ControlId openButton, std::string& remembered);
    void killFocusFile(ControlId field, ControlId openButton, std::string& remembered);

    WindowPort& port_;
    Language language_;
    EditorLauncher* launcher_;
    std::string cutFilePath_;
    std::string calFilePath_;
    std::string ntblPath_;
    std::string lastCondFilePath_;
    CalcTable calcTable_{};
};

// The filters of a bar-separated list "desc|pattern|...||"; only whole pairs
// count, and the all-files pattern "*.*" becomes "*".
std::vector<FileFilter> parseFileFilters(std::string_view list);

// The folder a file chooser opens on for a field's text: the text when it names
// a folder, else its parent folder when that exists, else nothing.
std::string chooserStartFolder(const std::string& fieldText);

}  // namespace vorlix
