// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "dialog/control_id.h"

namespace vorlix {

enum class BoxKind {
    Error,        // caption 1201, OK, error icon
    Information,  // caption 1203, OK, information icon
    Question,     // caption 1204, Yes and No, question icon
    Warning,      // caption 1202, OK, warning icon
};

enum class BoxAnswer { Ok, Yes, No };

struct MessageBoxRequest {
    BoxKind kind = BoxKind::Error;
    MessageId textId = 0;
    std::string caption;
    std::string text;
    // Beneath the text: where and why (file, line, reason); empty for none.
    std::string informativeText;
    // Shown on request: every note of the inputs, one a line; empty for none.
    std::string detailedText;
    // An Information box about a result that carries notes: a warning icon.
    bool warningIcon = false;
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

// The window services the main dialog needs, in UTF-8 strings. The desktop
// program and the tests implement it.
class WindowPort {
public:
    virtual ~WindowPort() = default;

    virtual std::string controlText(ControlId id) const = 0;
    virtual void setControlText(ControlId id, std::string_view text) = 0;
    virtual void enableControl(ControlId id, bool enabled) = 0;
    virtual bool isControlEnabled(ControlId id) const = 0;
    virtual void setFocus(ControlId id) = 0;
    virtual void setTitle(std::string_view title) = 0;
    // What assistive technology reads out about a control beside its caption;
    // a window without such technology ignores it.
    virtual void setControlDescription(ControlId /*id*/, std::string_view /*text*/) {}

    // The item that opens the version box, in the window's menu.
    virtual void addVersionMenuItem(std::string_view text) = 0;
    virtual void showVersionBox() = 0;
    // The item that undoes the last registration (command kUndoCommand), in
    // the same menu: added the first time, then its text and whether it can
    // be chosen.
    virtual void setUndoMenuItem(std::string_view text, bool enabled) = 0;
    // The item that puts back what an undo replaced (command kRedoCommand),
    // after the undo item; a window without it ignores it.
    virtual void setRedoMenuItem(std::string_view /*text*/, bool /*enabled*/) {}

    // A modal box owned by the dialog; returns the button pressed.
    virtual BoxAnswer messageBox(const MessageBoxRequest& box) = 0;
    // The application-level notice: OK only, captioned with the program's name.
    virtual void applicationNotice(std::string_view text) = 0;

    // The chosen full path, or nothing when the user cancelled.
    virtual std::optional<std::string> chooseFile(const FileChooserRequest& request) = 0;
    virtual std::optional<std::string> chooseFolder(const FolderChooserRequest& request) = 0;
};

}  // namespace vorlix
