#pragma once

#include <QApplication>
#include <QWidget>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qt_window_port.h"
#include "qt_text.h"

namespace vorlix::testing {

// The real Qt port for the controls, with every modal operation recorded and
// answered from queued replies instead of a person; a question or chooser with
// nothing queued fails the test.
class ScriptedPort final : public QtWindowPort {
public:
    using QtWindowPort::QtWindowPort;

    void showVersionBox() override { ++versionBoxesShown; }

    BoxAnswer messageBox(const MessageBoxRequest& box) override {
        boxes.push_back(box);
        QWidget* focused = QApplication::focusWidget();
        focusAtBox.push_back(focused != nullptr ? toUtf8(focused->objectName()) : std::string{});
        if (box.kind != BoxKind::Question) return BoxAnswer::Ok;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << box.text;
            return BoxAnswer::No;
        }
        const BoxAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void applicationNotice(std::string_view text) override { notices.emplace_back(text); }

    std::optional<std::string> chooseFile(const FileChooserRequest& request) override {
        fileRequests.push_back(request);
        return nextChoice("file chooser");
    }

    std::optional<std::string> chooseFolder(const FolderChooserRequest& request) override {
        folderRequests.push_back(request);
        for (;;) {
            std::optional<std::string> choice = nextChoice("folder chooser");
            if (!choice || !request.accept || request.accept(*choice)) return choice;
        }
    }

    std::vector<MessageId> boxIds() const {
        std::vector<MessageId> ids;
        for (const MessageBoxRequest& b : boxes) ids.push_back(b.textId);
        return ids;
    }

    int versionBoxesShown = 0;
    std::vector<MessageBoxRequest> boxes;
    std::vector<std::string> focusAtBox;  // object name of the focused widget when each box came
    std::vector<std::string> notices;
    std::vector<FileChooserRequest> fileRequests;
    std::vector<FolderChooserRequest> folderRequests;

    std::deque<BoxAnswer> answers;                   // for question boxes
    std::deque<std::optional<std::string>> choices;  // for choosers; nullopt cancels

private:
    std::optional<std::string> nextChoice(const char* what) {
        if (choices.empty()) {
            ADD_FAILURE() << "unexpected " << what;
            return std::nullopt;
        }
        std::optional<std::string> choice = choices.front();
        choices.pop_front();
        return choice;
    }
};

// Records the paths it is asked to open.
class RecordingLauncher final : public EditorLauncher {
public:
    void launch(const std::string& path) override { launched.push_back(path); }
    std::vector<std::string> launched;
};

}  // namespace vorlix::testing
