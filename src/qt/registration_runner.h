// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "command/registration_command.h"
#include "dialog/vorlix_dlg.h"

class QDialog;
class QProgressDialog;

namespace vorlix {

// Runs the register button's command on a worker thread while the window
// stays alive: a busy cursor at once, the window taking no input (as under a
// modal box, without greying it), and after kProgressDelayMs a progress
// dialog with a cancel button, whose bar is the whole work in two halves: the
// bytes read, then the share of the condition file written. The question and
// every box are still shown on the window's thread, in the order of a run
// without the worker; the rules stay in `dlg`. A run stopped by the cancel
// button or by closing the window ends with a box saying nothing was replaced.
class RegistrationRunner : public QObject {
    Q_OBJECT

public:
    static constexpr int kProgressDelayMs = 500;

    // `window` is the dialog's window; both must outlive the runner.
    RegistrationRunner(QDialog& window, CVorlixDlg& dlg);
    ~RegistrationRunner() override;  // stops the work and waits for it

    // The register button: starts the work, or does nothing while it runs.
    void start();
    bool busy() const noexcept { return busy_; }
    // Stops the work as the progress dialog's cancel button does; `thenClose`
    // closes the window once it has stopped. Returns false when nothing runs.
    bool cancel(bool thenClose = false);

    // The progress dialog while it is shown, else nullptr.
    QProgressDialog* progressDialog() const;

signals:
    // The work ended and its outcome was presented (unless the window closes).
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool askOnWindowThread(const OverwriteFacts& facts, const std::stop_token& stop);
    void showProgress();
    void workDone();
    void present();

    QDialog& window_;
    CVorlixDlg& dlg_;
    QTimer progressTimer_;
    QElapsedTimer elapsed_;
    QPointer<QProgressDialog> progress_;
    std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint64_t> size_{0};
    std::atomic<std::uint64_t> written_{0};
    std::atomic<int> writtenSteps_{-1};  // of kProgressSteps, once the share is known
    bool busy_ = false;
    bool asking_ = false;
    bool closeWhenDone_ = false;
    bool cancelled_ = false;
    bool presentWhenActive_ = false;
    // Written by the worker before it hands back, read after the join.
    std::optional<CommandOutcome> outcome_;
    std::exception_ptr failure_;
    std::jthread worker_;  // last: it stops and joins before what it uses goes
};

}  // namespace vorlix
