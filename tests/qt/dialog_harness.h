// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QElapsedTimer>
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
        : DialogHarness(language, disk, history) {}
    // Over `files` instead of the disk; they must outlive the harness.
    DialogHarness(Language language, FileSystem& files, UserHistory* history = nullptr)
        : port(window, language), dlg(port, language, files, &launcher, history) {
        window.attach(dlg);
        dlg.onInitDialog();
    }
    // The work must not outlive the core dialog it runs on.
    ~DialogHarness() {
        if (window.registration()->cancel()) (void)waitForRegistration();
    }
    DialogHarness(const DialogHarness&) = delete;
    DialogHarness& operator=(const DialogHarness&) = delete;

    // Waits until the register button's work has ended and its outcome was
    // presented; false when it still runs after `ms`.
    bool waitForRegistration(int ms = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (window.registration()->busy() && clock.elapsed() < ms) QTest::qWait(2);
        return !window.registration()->busy();
    }

    // Presses the register button and waits for its outcome.
    bool clickRegister() {
        QTest::mouseClick(button(ControlId::RegCndFile), Qt::LeftButton);
        return waitForRegistration();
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
    PosixFileSystem disk;
    RecordingLauncher launcher;
    CVorlixDlg dlg;
};

}  // namespace vorlix::testing
