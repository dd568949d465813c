// SPDX-License-Identifier: MIT
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>

#include "app/startup.h"
#include "app_icon.h"
#include "display_probe.h"
#include "gio_editor_launcher.h"
#include "platform/temporaries.h"
#include "vorlix_app.h"

int main(int argc, char* argv[]) {
    vorlix::installTemporaryCleanup();
    try {
        // As typed: QApplication takes out the options it knows (-style, -platform, ...).
        const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        const vorlix::DisplayEnvironment display = vorlix::DisplayEnvironment::fromProcess();
        if (const auto status = vorlix::runEarlyAction(arguments, display, vorlix::SystemDisplayProbe(),
                                                       std::cout, std::cerr))
            return *status;
        // What the probe cannot see (a platform plugin not installed, say) still ends in one line.
        std::optional<vorlix::ToolkitStartGuard> guard(std::in_place);
        QApplication app(argc, argv);
        guard.reset();
        QGuiApplication::setDesktopFileName(QString::fromLatin1(vorlix::kDesktopId));
        QApplication::setWindowIcon(vorlix::applicationIcon());
        // The launcher watches the programs it starts on GLib's default main
        // context, which Qt's GLib event dispatcher runs; without it
        // (QT_NO_GLIB) a timer does.
        QTimer glibPump;
        if (!QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib")) {
            QObject::connect(&glibPump, &QTimer::timeout, [] {
                while (g_main_context_iteration(nullptr, FALSE) != FALSE) {}
            });
            glibPump.start(50);
        }
        vorlix::GioEditorLauncher launcher;
        vorlix::CVorlixApp vorlixApp(launcher);
        return vorlixApp.run(arguments);
    } catch (const std::exception& e) {
        std::cerr << "vorlix: " << e.what() << '\n';
        return 1;
    }
}
