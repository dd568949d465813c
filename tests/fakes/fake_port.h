/*
 * Stands in for the dialog's window during tests. Control state sits in one map that the test and
 * the dialog both read and write, while boxes, notices, focus moves and chooser requests pile up
 * in call order for later checks. Replies come from two queues that the test must fill before the
 * call that needs them, because nothing here waits for input.
 */
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog/window_port.h"

namespace vorlix::testing {

// Records every call the dialog makes and answers questions and choosers from
// replies queued by the test; a question nobody queued an answer for fails.
class FakePort final : public WindowPort {
public:
    struct Control {
        std::string text;
        bool enabled = true;
    };

    // A control nobody has written to reads as empty text, and isControlEnabled() reports it as
    // enabled, matching the default in Control.
    std::string controlText(ControlId id) const override {
        auto it = controls.find(id);
        return it == controls.end() ? std::string{} : it->second.text;
    }
    // The first write creates the entry, so a control given only a text stays enabled.
    void setControlText(ControlId id, std::string_view text) override { controls[id].text = text; }
    void enableControl(ControlId id, bool enabled) override { controls[id].enabled = enabled; }
    bool isControlEnabled(ControlId id) const override {
        auto it = controls.find(id);
        return it == controls.end() || it->second.enabled;
    }
    void setFocus(ControlId id) override { focusMoves.push_back(id); }
    void setTitle(std::string_view text) override { title = text; }
    void addVersionMenuItem(std::string_view text) override { versionMenuItems.emplace_back(text); }
    void showVersionBox() override { ++versionBoxesShown; }

    BoxAnswer messageBox(const MessageBoxRequest& box) override {
        boxes.push_back(box);
        // Entry i belongs to boxes[i] and keeps the last focus move made before that box opened,
        // or nullopt if there was none.
        focusAtBox.push_back(focusMoves.empty() ? std::nullopt : std::optional(focusMoves.back()));
        // Only questions take an answer from the queue; other boxes leave it untouched.
        if (box.kind != BoxKind::Question) return BoxAnswer::Ok;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << box.text;
            return BoxAnswer::No;
        }
        const BoxAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    void applicationNotice(std::string_view text) override { notices.emplace_back(text); }

    std::optional<std::string> chooseFile(const FileChooserRequest& request) override {
        fileRequests.push_back(request);
        return nextChoice("file chooser");
    }
    std::optional<std::string> chooseFolder(const FolderChooserRequest& request) override {
        folderRequests.push_back(request);
        // Like the real browser: a folder the dialog refuses keeps it open for the next choice.
        for (;;) {
            std::optional<std::string> choice = nextChoice("folder chooser");
            // With "a" and "b" queued and "a" refused, one call uses up both and returns "b". An
            // empty queue yields nullopt, which ends the loop as a cancel does.
            if (!choice || !request.accept || request.accept(*choice)) return choice;
        }
    }

    void setText(ControlId id, std::string text) { controls[id].text = std::move(text); }
    bool enabled(ControlId id) const { return isControlEnabled(id); }
    std::optional<ControlId> focus() const {
        return focusMoves.empty() ? std::nullopt : std::optional(focusMoves.back());
    }
    std::vector<MessageId> boxIds() const {
        std::vector<MessageId> ids;
        for (const auto& b : boxes) ids.push_back(b.textId);
        return ids;
    }

    std::map<ControlId, Control> controls;
    std::vector<ControlId> focusMoves;
    std::string title;
    std::vector<std::string> versionMenuItems;
    int versionBoxesShown = 0;
    std::vector<MessageBoxRequest> boxes;
    std::vector<std::optional<ControlId>> focusAtBox;
    std::vector<std::string> notices;
    std::vector<FileChooserRequest> fileRequests;
    std::vector<FolderChooserRequest> folderRequests;

    std::deque<BoxAnswer> answers;                  // for question boxes
    // File and folder choosers share this queue, so replies must be queued in the order the
    // choosers open.
    std::deque<std::optional<std::string>> choices;  // for choosers; nullopt cancels

private:
    std::optional<std::string> nextChoice(const char* what) {
        if (choices.empty()) {
            // The failure is recorded without stopping the test, so the caller still needs a
            // result and gets a cancel.
            ADD_FAILURE() << "unexpected " << what;
            return std::nullopt;
        }
        std::optional<std::string> c = choices.front();
        choices.pop_front();
        return c;
    }
};

}  // namespace vorlix::testing
