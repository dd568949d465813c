// SPDX-License-Identifier: MIT
#pragma once

#include <istream>
#include <map>
#include <ostream>
#include <string>

#include "dialog/window_port.h"

namespace vorlix::cli {

enum class OverwriteAnswer { Yes, No, Ask };

// The dialog's window on a terminal: the three paths are the field texts,
// every box becomes one diagnostic line on `err`, and the overwrite question
// is answered by policy or, when asked, from `in`.
class ConsolePort final : public WindowPort {
public:
    ConsolePort(std::string program, std::istream& in, std::ostream& err, OverwriteAnswer answer)
        : program_(std::move(program)), in_(in), err_(err), answer_(answer) {}

    std::string controlText(ControlId id) const override;
    void setControlText(ControlId id, std::string_view text) override;
    void enableControl(ControlId id, bool enabled) override;
    bool isControlEnabled(ControlId id) const override;
    void setFocus(ControlId) override {}
    void setTitle(std::string_view) override {}
    void addVersionMenuItem(std::string_view) override {}
    void showVersionBox() override {}
    BoxAnswer messageBox(const MessageBoxRequest& box) override;
    void applicationNotice(std::string_view text) override;
    std::optional<std::string> chooseFile(const FileChooserRequest&) override { return std::nullopt; }
    std::optional<std::string> chooseFolder(const FolderChooserRequest&) override { return std::nullopt; }

private:
    void diagnostic(const MessageBoxRequest& box);

    std::string program_;
    std::istream& in_;
    std::ostream& err_;
    OverwriteAnswer answer_;
    std::map<ControlId, std::string> texts_;
    std::map<ControlId, bool> enabled_;
};

}  // namespace vorlix::cli
