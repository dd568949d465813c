// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"

namespace vorlix {

// Controls of the main dialog, by their template identifiers.
enum class ControlId : int {
    Close = 2,
    CutFileLabel = 1001,
    CutFile = 1002,
    RefCutFile = 1003,
    OpenCutFile = 1004,
    CalFileLabel = 1005,
    CalFile = 1006,
    RefCalFile = 1007,
    OpenCalFile = 1008,
    NtblLabel = 1009,
    NtblPath = 1010,
    RefNTBL = 1011,
    RegCndFile = 1012,
    PreviwCndFile = 1013,
};

enum class BoxKind {
    Error,        // caption 1201, OK, error icon
    Information,  // caption 1203, OK, information icon
    Question,     // caption 1204, Yes and No, question icon
};

enum class BoxAnswer { Ok, Yes, No };

struct MessageBoxRequest {
    BoxKind kind = BoxKind::Error;
    MessageId textId = 0;
    std::string caption;
    std::string text;
    // Where the fault lies, for front ends that can show it; empty / 0 when none.
    std::string file;
    std::size_t line = 0;
};

struct FileFilter {
    std::string description;
    std::vector<std::string> patterns;  // shell patterns such as "*.csv"; "*" for every file
    bool operator==(const FileFilter&) const = default;
};

struct FileChooserRequest {
    std::vector<FileFilter> filters;  // the first is preselected; none shows every file
    std::string startFolder;          // empty for the chooser's own default
};

struct FolderChooserRequest {
    std::string title;
    std::string preselected;  // the folder the chooser opens on; may be empty or missing
    // Asked before a chosen folder is accepted; false keeps the chooser open.
    std::function<bool(const std::string& folder)> accept;
};

// The platform services the main dialog needs, in UTF-8 strings. The desktop
// program, the command line and the tests each implement it.
class WindowPort {
public:
    virtual ~WindowPort() = default;

    virtual std::string controlText(ControlId id) const = 0;
    virtual void setControlText(ControlId id, std::string_view text) = 0;
    virtual void enableControl(ControlId id, bool enabled) = 0;
    virtual bool isControlEnabled(ControlId id) const = 0;
    virtual void setFocus(ControlId id) = 0;
    virtual void setTitle(std::string_view title) = 0;

    // The item that opens the version box, in the window's menu.
    virtual void addVersionMenuItem(std::string_view text) = 0;
    virtual void showVersionBox() = 0;

    // A modal box owned by the dialog; returns the button pressed.
    virtual BoxAnswer messageBox(const MessageBoxRequest& box) = 0;
    // The application-level notice: OK only, captioned with the program's name.
    virtual void applicationNotice(std::string_view text) = 0;

    // The chosen full path, or nothing when the user cancelled.
    virtual std::optional<std::string> chooseFile(const FileChooserRequest& request) = 0;
    virtual std::optional<std::string> chooseFolder(const FolderChooserRequest& request) = 0;
};

// Opens a file in the program the desktop associates with it, without waiting.
class EditorLauncher {
public:
    virtual ~EditorLauncher() = default;
    virtual void launch(const std::string& path) = 0;
};

}  // namespace vorlix
