// SPDX-License-Identifier: MIT
#include "instance_channel.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/startup.h"

namespace vorlix {
namespace {

const QByteArray kRequest(kRaiseRequest.data(), static_cast<qsizetype>(kRaiseRequest.size()));

// Peers served at once; more wait in the kernel's queue, so that a flood of
// connections cannot take every descriptor the registration needs.
constexpr int kMaxPeers = 32;
// After an accept failed for want of descriptors or memory, when no peer
// leaves sooner.
constexpr int kResumeMs = 100;

// A listening socket at `path`, or -1.
int listenAt(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A socket left by a copy that was killed refuses every connection; the
    // lock says no other copy serves on it now.
    ::unlink(path.constData());
    // The lock's folder is the user's private one; the socket is so as well.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

RaiseServer::RaiseServer(const QString& socketPath, QWidget& window, QObject* parent, int peerTimeoutMs)
    : QObject(parent), path_(QFile::encodeName(socketPath)), peerTimeoutMs_(peerTimeoutMs), window_(&window) {
    listener_ = listenAt(path_);
    if (listener_ < 0) return;
    notifier_ = new QSocketNotifier(static_cast<qintptr>(listener_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &RaiseServer::acceptPending);
    resume_.setSingleShot(true);
    resume_.setInterval(kResumeMs);
    connect(&resume_, &QTimer::timeout, this, [this] { notifier_->setEnabled(peers_ < kMaxPeers); });
}

RaiseServer::~RaiseServer() {
    // Peers go first, while what their leaving touches is still there.
    for (QLocalSocket* peer : findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly)) {
        disconnect(peer, nullptr, this, nullptr);
        delete peer;
    }
    if (listener_ < 0) return;
    notifier_->setEnabled(false);
    ::close(listener_);
    ::unlink(path_.constData());
}

void RaiseServer::pause() {
    notifier_->setEnabled(false);
    resume_.start();
}

void RaiseServer::acceptPending() {
    while (peers_ < kMaxPeers) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            serve(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // EMFILE, ENFILE, ENOBUFS, ENOMEM: the connection stays queued; try
        // again once a peer has gone or a moment has passed, rather than
        // giving the socket up as QLocalServer does.
        pause();
        return;
    }
    notifier_->setEnabled(false);  // resumed by the next peer that leaves
}

void RaiseServer::peerGone() {
    --peers_;
    // Its descriptor is free again: whatever waits in the queue can be taken.
    resume_.stop();
    notifier_->setEnabled(true);
}

void RaiseServer::serve(int fd) {
    auto* peer = new QLocalSocket(this);
    if (!peer->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadOnly)) {
        ::close(fd);
        delete peer;
        return;
    }
    ++peers_;
    connect(peer, &QObject::destroyed, this, &RaiseServer::peerGone);
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    QTimer::singleShot(peerTimeoutMs_, peer, [peer] {
        peer->abort();
        peer->deleteLater();
    });
    // Any other process of the user can connect: only the exact request
    // counts, and nothing more than its length is read.
    auto received = std::make_shared<QByteArray>();
    const auto read = [this, peer, received] {
        *received += peer->read(kRequest.size() - received->size());
        if (received->size() < kRequest.size()) return;
        if (*received == kRequest && window_) {
            bringToFront(*window_);
            emit raised();
        }
        peer->disconnectFromServer();
    };
    connect(peer, &QLocalSocket::readyRead, this, read);
    if (peer->bytesAvailable() > 0) read();
}

bool askToRaise(const QString& socketPath, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs)) return false;
    const bool delivered = socket.write(kRequest) == kRequest.size() && socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return delivered;
}

void bringToFront(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
    // A message box or chooser over the window is what the user has to answer.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != &window && modal->isVisible()) {
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace vorlix
