// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

class QWidget;

namespace vorlix {

// The running copy's end of the single-instance channel: listens on a local
// socket and brings `window` to the front for each request a second start
// sends. Only the holder of the single-instance lock may serve, since it takes
// the socket over from a copy that died without cleaning up. A peer that has
// not sent the request within `peerTimeoutMs` is dropped; an accept that fails
// (out of descriptors under a flood) pauses the listening, never ends it.
class RaiseServer : public QObject {
    Q_OBJECT

public:
    RaiseServer(const QString& socketPath, QWidget& window, QObject* parent = nullptr,
                int peerTimeoutMs = kDefaultPeerTimeoutMs);
    ~RaiseServer() override;
    RaiseServer(const RaiseServer&) = delete;
    RaiseServer& operator=(const RaiseServer&) = delete;

    // False when the socket could not be had (a path too long for a socket
    // address, say); the program runs on without it.
    bool isListening() const { return listener_ >= 0; }

    static constexpr int kDefaultPeerTimeoutMs = 2000;

signals:
    // A request came and the window was brought to the front.
    void raised();

private:
    void acceptPending();
    void serve(int fd);
    void peerGone();
    void pause();

    QByteArray path_;
    int listener_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer resume_;
    int peers_ = 0;
    int peerTimeoutMs_;
    QPointer<QWidget> window_;
};

// A second start's end: asks the copy listening at `socketPath` to bring its
// window to the front. True when the request was delivered; waits at most
// `timeoutMs` for each step and gives up quietly.
bool askToRaise(const QString& socketPath, int timeoutMs = 1000);

// Shows a top-level window restored, raised and activated, and the modal box
// over it, if one is open, in front of it. The window manager may still decide
// otherwise (focus stealing prevention).
void bringToFront(QWidget& window);

}  // namespace vorlix
