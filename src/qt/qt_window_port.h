// SPDX-License-Identifier: MIT
#pragma once

#include <QFileDialog>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "dialog/window_port.h"

namespace vorlix {

class MainDialog;

// The window port over the Qt main dialog: controls by their ControlId
// numbers, message boxes owned by the dialog, Qt's file and folder dialogs.
// Tests may override the modal operations and keep the control ones.
class QtWindowPort : public WindowPort {
public:
    QtWindowPort(MainDialog& window, Language language);

    std::string controlText(ControlId id) const override;
    void setControlText(ControlId id, std::string_view text) override;
    void enableControl(ControlId id, bool enabled) override;
    bool isControlEnabled(ControlId id) const override;
    void setFocus(ControlId id) override;
    void setTitle(std::string_view title) override;
    void setControlDescription(ControlId id, std::string_view text) override;
    void addVersionMenuItem(std::string_view text) override;
    void setUndoMenuItem(std::string_view text, bool enabled) override;
    void setRedoMenuItem(std::string_view text, bool enabled) override;

    void showVersionBox() override;
    BoxAnswer messageBox(const MessageBoxRequest& box) override;
    void applicationNotice(std::string_view text) override;
    std::optional<std::string> chooseFile(const FileChooserRequest& request) override;
    std::optional<std::string> chooseFolder(const FolderChooserRequest& request) override;

private:
    QWidget& widget(ControlId id) const;

    MainDialog& window_;
    Language language_;
};

// The application-level notice: OK only, no icon, captioned with the program's
// name, owned by the active window or by none, and wide enough for the title
// bar to show that caption.
void showApplicationNotice(const QString& text);

// Qt name filters for a chooser's filters. Each description is kept as it is
// and the patterns follow it in parentheses, for a dialog that hides them.
QStringList qtNameFilters(const std::vector<FileFilter>& filters);

// Qt's directory dialog that asks before it accepts a folder, so a typed name
// that is no folder keeps it open.
class FolderDialog : public QFileDialog {
    Q_OBJECT

public:
    FolderDialog(QWidget* parent, const FolderChooserRequest& request);
    void accept() override;

private:
    std::function<bool(const std::string&)> acceptFolder_;
};

// Qt's open-file dialog for a chooser request; a name that does not exist is
// accepted too.
class OpenFileDialog : public QFileDialog {
    Q_OBJECT

public:
    OpenFileDialog(QWidget* parent, const FileChooserRequest& request);
};

}  // namespace vorlix
