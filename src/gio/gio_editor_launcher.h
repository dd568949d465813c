// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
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
// them that starts. A program counts as started when it is still running
// after the grace period, or ended with status 0 before (it handed the file
// to a running copy); one that ends with another status or by a signal
// within it hands over to the next. The watching runs on GLib's default main
// context, which the window's event loop iterates.
class GioEditorLauncher final : public EditorLauncher {
public:
    static constexpr std::chrono::milliseconds kGrace{2000};

    // With the editor chosen at build time (CMake setting VORLIX_DEFAULT_EDITOR).
    GioEditorLauncher();
    // `defaultEditor` is looked up in PATH unless it holds a slash.
    explicit GioEditorLauncher(std::string defaultEditor, std::chrono::milliseconds grace = kGrace);

    // The programs launch() tries for `path`, in that order; the file need not
    // exist. The fixed editor always comes last.
    std::vector<EditorChoice> candidates(const std::string& path) const;
    // The first of them.
    EditorChoice choose(const std::string& path) const;

    // Starts the first of those programs that will start, with `path` as its
    // one file argument, and returns at once; `outcome` follows, at once when
    // nothing could be spawned, else from the main context. Each program that
    // did not start leaves one line on stderr, for the log.
    void launch(const std::string& path, Outcome outcome) override;

private:
    std::string defaultEditor_;
    std::chrono::milliseconds grace_;
};

}  // namespace vorlix
