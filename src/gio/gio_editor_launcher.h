// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "dialog/editor_launcher.h"

namespace vorlix {

// The program that would open a file.
struct EditorChoice {
    enum class Kind {
        DesktopEntry,   // an application the desktop associates; `program` is its entry's id
        DefaultEditor,  // nothing is associated; `program` is the fixed editor's name or path
    };
    Kind kind = Kind::DefaultEditor;
    std::string program;

    bool operator==(const EditorChoice&) const = default;
};

// Opens a file in the default application for its content type, else in the
// default application for plain text, else in a fixed editor: the first of
// them that starts.
class GioEditorLauncher final : public EditorLauncher {
public:
    // With the editor chosen at build time (CMake setting VORLIX_DEFAULT_EDITOR).
    GioEditorLauncher();
    // `defaultEditor` is looked up in PATH unless it holds a slash.
    explicit GioEditorLauncher(std::string defaultEditor);

    // The programs launch() tries for `path`, in that order; the file need not
    // exist. The fixed editor always comes last.
    std::vector<EditorChoice> candidates(const std::string& path) const;
    // The first of them.
    EditorChoice choose(const std::string& path) const;

    // Starts the first of those programs that will start, with `path` as its
    // one file argument, and returns at once: true when one started. Each
    // program that did not start leaves one line on stderr, for the log.
    bool launch(const std::string& path) override;

private:
    std::string defaultEditor_;
};

}  // namespace vorlix
