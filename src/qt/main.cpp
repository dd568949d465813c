// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QStringList>
#include <exception>
#include <iostream>

#include "app_icon.h"
#include "gio_editor_launcher.h"
#include "platform/temporaries.h"
#include "vorlix_app.h"

int main(int argc, char* argv[]) {
    vorlix::installTemporaryCleanup();
    try {
        QApplication app(argc, argv);
        QGuiApplication::setDesktopFileName(QStringLiteral("io.github.vorlix.vorlix"));
        QApplication::setWindowIcon(vorlix::applicationIcon());
        vorlix::GioEditorLauncher launcher;
        vorlix::CVorlixApp vorlixApp(launcher);
        return vorlixApp.run(QApplication::arguments().mid(1));
    } catch (const std::exception& e) {
        std::cerr << "vorlix: " << e.what() << '\n';
        return 1;
    }
}
