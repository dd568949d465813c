// SPDX-License-Identifier: MIT
#include "vorlix_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.h"
#include "dialog/vorlix_dlg.h"
#include "display_probe.h"
#include "instance_channel.h"
#include "main_dialog.h"
#include "platform/instance_lock.h"
#include "platform/posix_file_system.h"
#include "qt_text.h"
#include "qt_window_port.h"

namespace vorlix {

// Carries one launch from the instance lock to the closed dialog. run() tries the lock and lets
// decideStartup() pick the language and whether to go on. It then either asks the running window
// to come forward and shows a notice, or builds the dialog with what it needs and blocks in
// exec(). useLanguage() runs before anything is shown, so Qt's own texts follow the same choice.
CVorlixApp::CVorlixApp(EditorLauncher& launcher) : launcher_(launcher) {}

CVorlixApp::~CVorlixApp() {
    // Qt does not own an installed translator, so it is taken out before the unique_ptr frees it.
    if (qtTranslator_) QCoreApplication::removeTranslator(qtTranslator_.get());
}

void CVorlixApp::useLanguage(Language language) {
    const bool japanese = language == Language::Japanese;
    QLocale::setDefault(japanese ? QLocale(QLocale::Japanese, QLocale::Japan)
                                 : QLocale(QLocale::English, QLocale::UnitedStates));
    // A repeated call starts from no translator: going from Japanese to English leaves nothing
    // installed.
    if (qtTranslator_) {
        QCoreApplication::removeTranslator(qtTranslator_.get());
        qtTranslator_.reset();
    }
    if (!japanese) return;
    // Qt's standard buttons and file dialogs in the chosen language, not the user's locale.
    auto translator = std::make_unique<QTranslator>();
    // If the load fails, the local translator is dropped and Qt's built-in English texts stay.
    if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        qtTranslator_ = std::move(translator);
    }
}

int CVorlixApp::run(const std::vector<std::string>& arguments) {
    // Without a lock file the program runs unguarded rather than not at all.
    const std::optional<std::string> lockPath = InstanceLock::defaultPath();
    std::optional<InstanceLock> lock;
    if (lockPath) lock.emplace(*lockPath);

    // The views point into the strings of `arguments`, which must stay unchanged while they are
    // used.
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    const StartupDecision decision = decideStartup(lock ? lock->state() : InstanceLock::State::Unavailable,
                                                   views, StartupEnvironment::fromProcess());
    useLanguage(decision.language);
    if (decision.action == StartupDecision::Action::Run &&
        (!lock || lock->state() != InstanceLock::State::Acquired))
        std::cerr << unguardedLine(decision.language) << std::endl;
    const std::optional<std::string> socketPath = raiseSocketPath();
    if (decision.action == StartupDecision::Action::Refuse) {
        // The running window comes to the front first; the notice over it says why.
        if (socketPath) (void)askToRaise(toQString(*socketPath));
        showApplicationNotice(toQString(lookupText(decision.language, msg::AlreadyRunning)));
        return 0;
    }

    PosixFileSystem files;
    UserHistory history = openUserHistory();
    for (const std::string& ignored : history.ignored)
        std::cerr << "vorlix: "
                  << (decision.language == Language::Japanese ? "無視した設定: " : "ignored setting: ")
                  << ignored << std::endl;
    // Declared before `raiser`, `port` and `dlg`, which are all given it, so it is destroyed after
    // them. `files` and `history` outlive `dlg` in the same way.
    MainDialog window;
    // Only the lock's holder may take the socket over.
    std::optional<RaiseServer> raiser;
    if (socketPath && lock && lock->state() == InstanceLock::State::Acquired)
        raiser.emplace(toQString(*socketPath), window);
    QtWindowPort port(window, decision.language);
    CVorlixDlg dlg(port, decision.language, files, &launcher_, &history);
    window.attach(dlg);
    dlg.onInitDialog();
    setX11WindowClass(window, kDesktopId);
    window.exec();
    return 0;
}

}  // namespace vorlix
