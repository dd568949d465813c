// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog/window_port.h"

namespace vorlix::testing {

// The modal half of a test window: records every box and chooser request and
// answers from replies the test queued; anything asked with nothing queued
// fails the test.
class ModalScript {
public:
    BoxAnswer answerBox(const MessageBoxRequest& box) {
        boxes.push_back(box);
        if (box.kind != BoxKind::Question) return BoxAnswer::Ok;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << box.text;
            return BoxAnswer::No;
        }
        const BoxAnswer a = answers.front();
        answers.pop_front();
        return a;
    }

    std::optional<std::string> answerFile(const FileChooserRequest& request) {
        fileRequests.push_back(request);
        return nextChoice("file chooser");
    }

    // Like the real browser: a folder the dialog refuses keeps it open for the next choice.
    std::optional<std::string> answerFolder(const FolderChooserRequest& request) {
        folderRequests.push_back(request);
        for (;;) {
            std::optional<std::string> choice = nextChoice("folder chooser");
            if (!choice || !request.accept || request.accept(*choice)) return choice;
        }
    }

    std::vector<MessageId> boxIds() const {
        std::vector<MessageId> ids;
        for (const auto& b : boxes) ids.push_back(b.textId);
        return ids;
    }

    std::vector<MessageBoxRequest> boxes;
    std::vector<std::string> notices;
    std::vector<FileChooserRequest> fileRequests;
    std::vector<FolderChooserRequest> folderRequests;
    int versionBoxesShown = 0;

    std::deque<BoxAnswer> answers;                   // for question boxes
    std::deque<std::optional<std::string>> choices;  // for choosers; nullopt cancels

private:
    std::optional<std::string> nextChoice(const char* what) {
        if (choices.empty()) {
            ADD_FAILURE() << "unexpected " << what;
            return std::nullopt;
        }
        std::optional<std::string> c = choices.front();
        choices.pop_front();
        return c;
    }
};

}  // namespace vorlix::testing
