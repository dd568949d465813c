// SPDX-License-Identifier: MIT
#include "registration_runner.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QWindow>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "catalogue/dialog_texts.h"
#include "catalogue/progress_texts.h"
#include "qt_text.h"

namespace vorlix {
namespace {

// What a person does to a window: taken from the main window while it works.
bool isUserInput(QEvent::Type type) noexcept {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Shortcut: return true;
    default: return false;
    }
}

constexpr int kProgressSteps = 1000;

// A question on its way to the window's thread and its answer back.
struct PendingQuestion {
    std::mutex mutex;
    std::condition_variable_any answered;
    std::optional<bool> answer;
};

}  // namespace

RegistrationRunner::RegistrationRunner(QDialog& window, CVorlixDlg& dlg) : window_(window), dlg_(dlg) {
    progressTimer_.setInterval(50);
    connect(&progressTimer_, &QTimer::timeout, this, &RegistrationRunner::showProgress);
}

RegistrationRunner::~RegistrationRunner() {
    QApplication::instance()->removeEventFilter(this);
    if (!worker_.joinable()) return;
    // A question waiting for this thread is answered No by the stop.
    worker_.request_stop();
    worker_.join();
    QApplication::restoreOverrideCursor();
}

void RegistrationRunner::start() {
    if (busy()) return;
    read_ = 0;
    size_ = 0;
    written_ = 0;
    writtenSteps_ = -1;
    outcome_.reset();
    failure_ = nullptr;
    closeWhenDone_ = false;
    cancelled_ = false;
    busy_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::instance()->installEventFilter(this);
    const CommandPaths paths = dlg_.beginRegistration();
    elapsed_.start();
    progressTimer_.start();
    worker_ = std::jthread([this, paths](std::stop_token stop) {
        try {
            const AskOverwrite ask = [this, &stop](const OverwriteFacts& facts) {
                return askOnWindowThread(facts, stop);
            };
            const RunControl control{stop, [this](std::uint64_t read, std::uint64_t size) {
                                         read_.store(read, std::memory_order_relaxed);
                                         size_.store(size, std::memory_order_relaxed);
                                     }};
            const WriteProgress written = [this](std::uint64_t bytes, double share) {
                written_.store(bytes, std::memory_order_relaxed);
                if (share >= 0)
                    writtenSteps_.store(static_cast<int>(share * kProgressSteps), std::memory_order_relaxed);
            };
            outcome_ = dlg_.runRegistration(paths, ask, control, written);
        } catch (...) {
            failure_ = std::current_exception();
        }
        QMetaObject::invokeMethod(this, &RegistrationRunner::workDone, Qt::QueuedConnection);
    });
}

bool RegistrationRunner::cancel(bool thenClose) {
    if (!busy()) return false;
    closeWhenDone_ = closeWhenDone_ || thenClose;
    cancelled_ = true;
    if (worker_.joinable()) worker_.request_stop();
    return true;
}

QProgressDialog* RegistrationRunner::progressDialog() const {
    return progress_ && progress_->isVisible() ? progress_.data() : nullptr;
}

// The worker waits for the window's thread to show the box; a stop (the
// window closing) ends the wait with No, the old file kept.
bool RegistrationRunner::askOnWindowThread(const OverwriteFacts& facts, const std::stop_token& stop) {
    if (stop.stop_requested()) return false;
    auto pending = std::make_shared<PendingQuestion>();
    QMetaObject::invokeMethod(
        this,
        [this, pending, facts] {
            bool yes = false;
            if (!worker_.get_stop_token().stop_requested()) {
                asking_ = true;
                const bool progressShown = progress_ && progress_->isVisible();
                if (progressShown) progress_->hide();
                // The box takes input: no busy cursor over it.
                QApplication::restoreOverrideCursor();
                yes = dlg_.askOverwrite(facts);
                QApplication::setOverrideCursor(progressShown ? Qt::BusyCursor : Qt::WaitCursor);
                if (progressShown) progress_->show();
                asking_ = false;
            }
            {
                const std::lock_guard lock(pending->mutex);
                pending->answer = yes;
            }
            pending->answered.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    if (!pending->answered.wait(lock, stop, [&] { return pending->answer.has_value(); })) return false;
    return *pending->answer;
}

void RegistrationRunner::showProgress() {
    // Cancelled, the dialog has hidden itself and stays so until the work ends.
    const bool stopping = worker_.joinable() && worker_.get_stop_token().stop_requested();
    if (asking_ || stopping || elapsed_.elapsed() < kProgressDelayMs) return;
    const std::uint64_t read = read_.load(std::memory_order_relaxed);
    const std::uint64_t size = size_.load(std::memory_order_relaxed);
    if (!progress_) {
        // Not modal: the window takes no input already, and a modal one would
        // run events from inside setValue().
        progress_ = new QProgressDialog(&window_);
        progress_->setObjectName(QStringLiteral("RegistrationProgress"));
        progress_->setWindowModality(Qt::NonModal);
        progress_->setWindowTitle(window_.windowTitle());
        progress_->setFont(window_.font());
        progress_->setCancelButtonText(toQString(progressCancelCaption(dlg_.language())));
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        progress_->setMinimumDuration(0);
        progress_->setRange(0, kProgressSteps);
        connect(progress_, &QProgressDialog::canceled, this, [this] { cancel(); });
        QApplication::changeOverrideCursor(Qt::BusyCursor);  // the cancel button still takes a click
    }
    // One bar for the whole work: the reading fills its first half, the
    // writing that goes on after it (most of a large file) the second.
    const int writtenSteps = writtenSteps_.load(std::memory_order_relaxed);
    if (writtenSteps >= 0) {
        progress_->setLabelText(
            toQString(writingLabel(dlg_.language(), written_.load(std::memory_order_relaxed))));
        progress_->setValue(kProgressSteps / 2 + writtenSteps / 2);
    } else {
        progress_->setLabelText(toQString(progressLabel(dlg_.language(), read, size)));
        progress_->setValue(size != 0 ? static_cast<int>(read * (kProgressSteps / 2) / size) : 0);
    }
    if (!progress_->isVisible()) progress_->show();
}

void RegistrationRunner::workDone() {
    worker_.join();
    worker_ = std::jthread();
    progressTimer_.stop();
    QApplication::restoreOverrideCursor();
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
        // The progress dialog had the keyboard: the boxes wait until the
        // window has it back, so that its focus rules hold as without one.
        if (!window_.isActiveWindow() && !closeWhenDone_) {
            presentWhenActive_ = true;
            window_.activateWindow();
            QTimer::singleShot(kProgressDelayMs, this, [this] {
                if (presentWhenActive_) present();
            });
            return;
        }
    }
    present();
}

void RegistrationRunner::present() {
    presentWhenActive_ = false;
    busy_ = false;
    QApplication::instance()->removeEventFilter(this);
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    // A stop that reached the question answers it No: nothing was replaced either.
    const bool stopped = cancelled_ && outcome_ &&
                         (outcome_->result == StageResult{RegistrationResult::Cancelled} ||
                          outcome_->result == StageResult{RegistrationResult::Declined});
    // Stopped by the user, who is told that the old file stands; a run that
    // was past its last step when stopped is presented as it ended.
    if (stopped)
        dlg_.confirmStopped();
    else if (outcome_)
        dlg_.endRegistration(*outcome_);
    if (closeWhenDone_) window_.reject();
    emit finished();
}

bool RegistrationRunner::eventFilter(QObject* watched, QEvent* event) {
    if (presentWhenActive_ && watched == &window_ && event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, [this] {
            if (presentWhenActive_) present();
        });
    if (!busy()) return QObject::eventFilter(watched, event);
    // A press gives the focus before any widget sees it: taken at the window.
    if (watched == window_.windowHandle()) return isUserInput(event->type());
    if (!watched->isWidgetType()) return QObject::eventFilter(watched, event);
    const QWidget* target = static_cast<QWidget*>(watched);
    if (target->window() != &window_) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken as the focus widget's own key, so that no shortcut fires either.
        event->accept();
        return true;
    }
    return isUserInput(event->type());
}

}  // namespace vorlix
