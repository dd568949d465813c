// SPDX-License-Identifier: MIT
#include "instance_channel.h"

#include <QApplication>
#include <QByteArray>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/startup.h"

namespace vorlix {
namespace {

const QByteArray kRequest(kRaiseRequest.data(), static_cast<qsizetype>(kRaiseRequest.size()));

// A peer that neither sends the request nor goes away is dropped after this.
constexpr int kPeerTimeoutMs = 2000;

}  // namespace

RaiseServer::RaiseServer(const QString& socketPath, QWidget& window, QObject* parent)
    : QObject(parent), window_(&window) {
    // A socket left by a copy that was killed refuses every connection; the
    // lock says no other copy serves on it now.
    QLocalServer::removeServer(socketPath);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &RaiseServer::takeConnection);
    server_.listen(socketPath);
}

void RaiseServer::takeConnection() {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        QTimer::singleShot(kPeerTimeoutMs, peer, [peer] {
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
