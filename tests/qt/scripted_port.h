// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modal_script.h"
#include "qt_window_port.h"
#include "qt_text.h"

namespace vorlix::testing {

// The real Qt port for the controls, with every modal operation recorded and
// answered from queued replies instead of a person; a question or chooser with
// nothing queued fails the test.
class ScriptedPort final : public QtWindowPort, public ModalScript {
public:
    using QtWindowPort::QtWindowPort;

    void showVersionBox() override { ++versionBoxesShown; }

    BoxAnswer messageBox(const MessageBoxRequest& box) override {
        QWidget* focused = QApplication::focusWidget();
        focusAtBox.push_back(focused != nullptr ? toUtf8(focused->objectName()) : std::string{});
        return answerBox(box);
    }
    void applicationNotice(std::string_view text) override { notices.emplace_back(text); }
    std::optional<std::string> chooseFile(const FileChooserRequest& request) override {
        return answerFile(request);
    }
    std::optional<std::string> chooseFolder(const FolderChooserRequest& request) override {
        return answerFolder(request);
    }

    std::vector<std::string> focusAtBox;  // object name of the focused widget when each box came
};

}  // namespace vorlix::testing
