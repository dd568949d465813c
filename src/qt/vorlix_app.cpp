// SPDX-License-Identifier: MIT
#include "vorlix_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/language_choice.h"
#include "dialog/vorlix_dlg.h"
#include "main_dialog.h"
#include "platform/instance_lock.h"
#include "qt_text.h"
#include "qt_window_port.h"

namespace vorlix {
namespace {

std::optional<std::string_view> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

CVorlixApp::CVorlixApp(EditorLauncher& launcher) : launcher_(launcher) {}

CVorlixApp::~CVorlixApp() {
    if (qtTranslator_) QCoreApplication::removeTranslator(qtTranslator_.get());
}

std::string CVorlixApp::instanceLockPath() {
    const std::optional<std::string> folder = InstanceLock::runtimeDirectory();
    return folder ? *folder + "/Vorlix.exe" : std::string{};
}

void CVorlixApp::useLanguage(Language language) {
    const bool japanese = language == Language::Japanese;
    QLocale::setDefault(japanese ? QLocale(QLocale::Japanese, QLocale::Japan)
                                 : QLocale(QLocale::English, QLocale::UnitedStates));
    if (qtTranslator_) {
        QCoreApplication::removeTranslator(qtTranslator_.get());
        qtTranslator_.reset();
    }
    if (!japanese) return;
    // Qt's standard buttons and file dialogs in the chosen language, not the user's locale.
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        qtTranslator_ = std::move(translator);
    }
}

int CVorlixApp::run(const QStringList& arguments) {
    const std::string lockPath = instanceLockPath();
    // Without a lock file the program runs unguarded rather than not at all.
    std::optional<InstanceLock> lock;
    if (!lockPath.empty()) lock.emplace(lockPath);
    if (lock && lock->state() == InstanceLock::State::HeldElsewhere) {
        // No language is chosen yet: the notice speaks the user's locale.
        const Language language =
            localeLanguage(environment("LC_ALL"), environment("LC_MESSAGES"), environment("LANG"));
        useLanguage(language);
        showApplicationNotice(toQString(lookupText(language, msg::AlreadyRunning)));
        return 0;
    }

    std::vector<std::string> args;
    for (const QString& argument : arguments) args.push_back(toUtf8(argument));
    const std::vector<std::string_view> views(args.begin(), args.end());
    const Language language = chooseLanguage(views, environment("TARNEX_LANG"));
    useLanguage(language);

    MainDialog window;
    QtWindowPort port(window, language);
    CVorlixDlg dlg(port, language, &launcher_);
    window.attach(dlg);
    dlg.onInitDialog();
    window.exec();
    return 0;
}

}  // namespace vorlix
