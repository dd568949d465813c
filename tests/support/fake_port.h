// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialog/window_port.h"
#include "modal_script.h"

namespace vorlix::testing {

// Records every call the dialog makes; the modal ones are answered by the
// test's queued replies.
class FakePort final : public WindowPort, public ModalScript {
public:
    // Serves the dialog's controls and also the undo and redo menu items, which have a text and an
    // enabled state as well.
    struct Control {
        std::string text;
        bool enabled = true;
    };

    // A control nobody has touched reads as empty, and as enabled below; looking it up adds no
    // entry to `controls`.
    std::string controlText(ControlId id) const override {
        auto it = controls.find(id);
        return it == controls.end() ? std::string{} : it->second.text;
    }
    // Creates the entry on first use, enabled by default; setting the text later leaves the
    // enabled state alone.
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
    // Keeps the last state only, unlike the version items, which pile up so that a test can count
    // them.
    void setUndoMenuItem(std::string_view text, bool enabled) override {
        undoMenuItem = {std::string(text), enabled};
    }
    void setRedoMenuItem(std::string_view text, bool enabled) override {
        redoMenuItem = {std::string(text), enabled};
    }

    BoxAnswer messageBox(const MessageBoxRequest& box) override {
        // Noted before the box is answered. messageBox adds one entry here and one to `boxes`, so
        // the same index in both means the same box.
        focusAtBox.push_back(focus());
        return answerBox(box);
    }
    void applicationNotice(std::string_view text) override { notices.emplace_back(text); }
    std::optional<std::string> chooseFile(const FileChooserRequest& request) override {
        return answerFile(request);
    }
    std::optional<std::string> chooseFolder(const FolderChooserRequest& request) override {
        return answerFolder(request);
    }

    // For the test to type into a field; it changes the same entry that the dialog reads through
    // controlText.
    void setText(ControlId id, std::string text) { controls[id].text = std::move(text); }
    bool enabled(ControlId id) const { return isControlEnabled(id); }
    // The last control given the focus, or nullopt before the first move.
    std::optional<ControlId> focus() const {
        return focusMoves.empty() ? std::nullopt : std::optional(focusMoves.back());
    }

    std::map<ControlId, Control> controls;
    std::vector<ControlId> focusMoves;
    std::vector<std::optional<ControlId>> focusAtBox;  // where the focus was when each box came
    std::string title;
    std::vector<std::string> versionMenuItems;
    std::optional<Control> undoMenuItem;  // absent until the dialog adds it
    std::optional<Control> redoMenuItem;
};

}  // namespace vorlix::testing
