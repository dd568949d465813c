// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>

#include "dialog/vorlix_dlg.h"
#include "main_dialog.h"
#include "qt_text.h"
#include "platform/posix_file_system.h"
#include "recording_launcher.h"
#include "scripted_port.h"

namespace vorlix::testing {

// The real main dialog over the core dialog, its modal operations scripted.
struct DialogHarness {
    explicit DialogHarness(Language language = Language::Japanese, UserHistory* history = nullptr)
        : port(window, language), dlg(port, language, files, &launcher, history) {
        window.attach(dlg);
        dlg.onInitDialog();
    }

    // Focus events come only to an active window.
    bool showActive() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    QLineEdit* edit(ControlId id) const { return qobject_cast<QLineEdit*>(window.control(id)); }
    QPushButton* button(ControlId id) const { return qobject_cast<QPushButton*>(window.control(id)); }
    bool enabled(ControlId id) const { return window.control(id)->isEnabled(); }
    std::string text(ControlId id) const { return port.controlText(id); }

    // Replaces a field's text by typing, without leaving the field.
    void typeInto(ControlId field, const std::string& text) {
        QLineEdit* e = edit(field);
        e->setFocus(Qt::MouseFocusReason);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        // keyClicks handles ASCII only; other characters go one key event each.
        for (const QChar ch : toQString(text))
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    // Types into a field and leaves it with the Tab key.
    void typeAndTab(ControlId field, const std::string& text) {
        typeInto(field, text);
        QTest::keyClick(edit(field), Qt::Key_Tab);
    }

    std::string focusedName() const {
        QWidget* w = QApplication::focusWidget();
        return w != nullptr ? toUtf8(w->objectName()) : std::string{};
    }

    MainDialog window;
    ScriptedPort port;
    PosixFileSystem files;
    RecordingLauncher launcher;
    CVorlixDlg dlg;
};

}  // namespace vorlix::testing
