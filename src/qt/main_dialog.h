// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <array>
#include <memory>
#include <utility>

#include "dialog/vorlix_dlg.h"
#include "dialog/window_port.h"
#include "registration_runner.h"

class QAction;

namespace vorlix {

// The main window as its layout table places it: three path fields with their
// browse and edit buttons, the register, preview and Close buttons. It holds no
// rule of its own; attach() hands every event to the core dialog.
class MainDialog : public QDialog {
    Q_OBJECT

public:
    explicit MainDialog(QWidget* parent = nullptr);
    ~MainDialog() override;

    // The widget of a template control, or nullptr for an identifier the template lacks.
    QWidget* control(ControlId id) const noexcept;

    // Forwards each click, each loss of focus of a path field and each window
    // menu command to `dlg`, which must outlive this window.
    void attach(CVorlixDlg& dlg);

    // The window menu's version item: the dialog's context menu, and F1.
    void addVersionMenuItem(const QString& text);
    QAction* versionAction() const noexcept { return versionAction_; }
    // The window menu's undo item, added after the version item when first set.
    void setUndoMenuItem(const QString& text, bool enabled);
    QAction* undoAction() const noexcept { return undoAction_; }
    // The redo item, added after the undo item when first set.
    void setRedoMenuItem(const QString& text, bool enabled);
    QAction* redoAction() const noexcept { return redoAction_; }

    // The window menu at the control that has the focus, as Shift+F10 and the
    // Menu key open it wherever the focus is.
    void popUpWindowMenu();

    // What runs the register button's command; nullptr before attach().
    RegistrationRunner* registration() const noexcept { return runner_.get(); }

public slots:
    // Close, Escape and the close box: while a registration runs they stop
    // it, and the window closes once it has stopped.
    void reject() override;

signals:
    // A window-menu command by its system-command identifier.
    void systemCommand(unsigned commandId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shows the window menu itself: from the keyboard with its first item
    // selected, so Enter chooses it at once.
    bool event(QEvent* event) override;

private:
    std::array<std::pair<ControlId, QWidget*>, 14> controls_{};
    CVorlixDlg* dlg_ = nullptr;
    QAction* versionAction_ = nullptr;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    std::unique_ptr<RegistrationRunner> runner_;
};

// The command identifier of the version item.
inline constexpr unsigned kVersionCommand = 16;

}  // namespace vorlix
