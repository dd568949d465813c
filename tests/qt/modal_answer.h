// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace vorlix::testing {

// Runs `act` on the next modal widget as soon as one is shown; `act` should end
// it. A widget `act` left open (an assertion returned early) is closed with a
// failure, so the test fails instead of waiting for a person. Gives up, with a
// failure, after five seconds without one.
inline void whenModalShows(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, act = std::move(act)] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
            if (QApplication::activeModalWidget() == modal && modal->isVisible()) {
                ADD_FAILURE() << "the modal widget was left open";
                modal->close();
            }
        } else if (++*ticks > 500) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal widget was shown";
        }
    });
    timer->start(10);
}

}  // namespace vorlix::testing
