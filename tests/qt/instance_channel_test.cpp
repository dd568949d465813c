// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <string>

#include <gtest/gtest.h>

#include "instance_channel.h"
#include "qt_text.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

// The running window behind another one, with a server for it.
class RaiseChannel : public ::testing::Test {
protected:
    void SetUp() override {
        running.setWindowTitle(QStringLiteral("running"));
        other.setWindowTitle(QStringLiteral("other"));
        running.show();
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_FALSE(running.isActiveWindow());
    }

    QString socketPath() const { return toQString(dir.str("Vorlix.exe.socket")); }

    TempDir dir;
    QWidget running;
    QWidget other;
};

TEST_F(RaiseChannel, RequestBringsTheRunningWindowToTheFront) {
    RaiseServer server(socketPath(), running);
    ASSERT_TRUE(server.isListening());
    QSignalSpy raised(&server, &RaiseServer::raised);

    EXPECT_TRUE(askToRaise(socketPath()));
    EXPECT_TRUE(raised.wait(5000));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&running));
    EXPECT_EQ(raised.count(), 1);
}

TEST_F(RaiseChannel, TakesOverTheSocketOfACopyThatDied) {
    const std::string stale = dir.write("Vorlix.exe.socket", "");
    RaiseServer server(socketPath(), running);
    EXPECT_TRUE(server.isListening());
    QSignalSpy raised(&server, &RaiseServer::raised);
    EXPECT_TRUE(askToRaise(socketPath()));
    EXPECT_TRUE(raised.wait(5000));
}

TEST_F(RaiseChannel, AnythingButTheRequestRaisesNothing) {
    RaiseServer server(socketPath(), running);
    QSignalSpy raised(&server, &RaiseServer::raised);
    QLocalSocket peer;
    peer.connectToServer(socketPath());
    ASSERT_TRUE(peer.waitForConnected(2000));
    peer.write("raise the window, please\n");
    ASSERT_TRUE(peer.waitForBytesWritten(2000));
    // The server reads the request's length, finds no request and hangs up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(raised.count(), 0);
    EXPECT_FALSE(running.isActiveWindow());
}

TEST_F(RaiseChannel, NobodyListeningIsNoFailure) {
    EXPECT_FALSE(askToRaise(socketPath(), 200));
    dir.write("Vorlix.exe.socket", "");  // what a killed copy leaves behind
    EXPECT_FALSE(askToRaise(socketPath(), 200));
}

}  // namespace
}  // namespace vorlix::testing
