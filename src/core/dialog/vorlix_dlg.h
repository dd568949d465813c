// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calc_table.h"
#include "catalogue/catalogue.h"
#include "command/registration_command.h"
#include "command/restore_command.h"
#include "dialog/editor_launcher.h"
#include "dialog/window_port.h"
#include "platform/file_system.h"

namespace vorlix {

// The main dialog's state and every rule it follows, without any toolkit: the
// window is reached only through the port, files only through the file
// system. Each handler is what the window calls for the event it is named after.
// The window-menu commands that undo the last registration, and that put
// back what the undo replaced.
inline constexpr unsigned kUndoCommand = 32;
inline constexpr unsigned kRedoCommand = 33;

class CVorlixDlg {
public:
    // With `history`, the file a registration replaces is kept there, and
    // the window menu can put it back.
    CVorlixDlg(WindowPort& port, Language language, FileSystem& files, EditorLauncher* launcher = nullptr,
               UserHistory* history = nullptr);

    // Title, captions from the catalogue, initial enabling, focus in CutFile.
    void onInitDialog();
    // A window-menu command; 16 to 31 open the version box, kUndoCommand
    // undoes, kRedoCommand puts back what the undo replaced.
    void onSysCommand(unsigned commandId);

    // Puts back the file the last registration replaced, through the overwrite
    // question (and the question of a file changed since), each naming the
    // path and the version's time and size, then greys the item until a
    // registration (or a redo) replaces a file again. The file the undo
    // replaced is a version too: the redo item puts it back the same way.
    // A declined one changes nothing.
    void onUndoLastRegistration();
    void onRedoLastUndo();
    // Whether the undo and the redo item can be chosen.
    bool canUndo() const noexcept { return !undo_.id.empty(); }
    bool canRedo() const noexcept { return !redo_.id.empty(); }

    void onRefCutFile();
    void onRefCalFile();
    void onRefNTBL();
    void onKillFocusCutFile();
    void onKillFocusCalFile();
    void onKillFocusNtblPath();
    // Enables RegCndFile when both files were accepted and the folder exists.
    void updateCommandButtons();

    // Whether a path field takes a drop of `items`, the local path of each
    // dropped item (empty for one that is no local file): exactly one item, an
    // existing file for CutFile and CalFile, an existing folder for NTBL path,
    // a path the field can hold as it is. Changes nothing.
    bool acceptsDrop(ControlId field, std::span<const std::string> items) const;
    // The drop itself: when the field takes it, the path goes into the field
    // and the field's leave rule runs, as if it had been typed and left.
    // Returns whether the drop was taken; a refused one changes nothing.
    bool onDrop(ControlId field, std::span<const std::string> items);

    // The register button: the registration command on the three fields,
    // trimmed, then its box; after a success the preview button is enabled and
    // focused. The table is all zero afterwards, whatever the result.
    CommandOutcome onRegCndFile();

    // The register button in its three steps, for a window that runs the
    // command on another thread. On the window's thread: the fields read and
    // the table cleared. On any one thread at a time: the command, which
    // touches no window (its question goes through `ask`, told the destination,
    // the calculation file's notes and whether the old file will be kept), may
    // be stopped through `control` (Cancelled: nothing shown, nothing changed)
    // and has its writing watched by `written`. On the window's thread again:
    // the outcome presented as onRegCndFile does.
    CommandPaths beginRegistration();
    CommandOutcome runRegistration(const CommandPaths& paths, const AskOverwrite& ask,
                                   const RunControl& control, const WriteProgress& written);
    void endRegistration(const CommandOutcome& outcome);
    // The overwrite question 2201 about `fileName` in a box; true replaces.
    bool askOverwrite(const std::string& fileName);
    // The same question telling beneath it what `facts` say.
    bool askOverwrite(const OverwriteFacts& facts);
    // After a registration stopped while it ran: a box saying that nothing was replaced.
    void confirmStopped();

    // The stages one at a time, on the fields as they are now, each showing
    // its own error box. 0, or -1 after the box of the first check that failed.
    int validateInputs();
    // 0 with the table reset and filled; -1 cannot open, -2 invalid, after the error box.
    int readCalculationFile();
    // 0 written, 1 declined, -1 to -5 after the error box; the table is reset afterwards.
    int registerConditionFile();

    void onOpenCutFile();
    void onOpenCalFile();
    void onPreviwCndFile();
    // Starts the associated program on `path`; shows 2012 when the file cannot
    // be read or no program started on it, which the launcher may learn only
    // after a moment (a program that ends with a failure at once).
    void openInEditor(const std::string& path);

    const std::string& cutFilePath() const noexcept { return cutFilePath_; }
    const std::string& calFilePath() const noexcept { return calFilePath_; }
    const std::string& ntblPath() const noexcept { return ntblPath_; }
    const std::string& lastCondFilePath() const noexcept { return lastCondFilePath_; }
    const CalcTable& calcTable() const noexcept { return calcTable_; }
    Language language() const noexcept { return language_; }

private:
    std::string text(MessageId id) const { return std::string(lookupText(language_, id)); }
    CommandPaths fieldPaths() const;
    ConfirmOverwrite confirmOverwrite();
    // Moves the focus and shows the outcome's box, if it has one.
    void present(const CommandOutcome& outcome);
    // An error box; beneath its text where and why, and the notes in its details.
    void showError(MessageId id, std::string informative = {}, std::string details = {});
    void browseFile(ControlId field, ControlId openButton, std::string& remembered);
    // After a registration: what its undo would put back, and the item's state.
    void rememberUndo(const CommandOutcome& outcome);
    // The undo and redo items as undo_ and redo_ say.
    void showUndoItems();
    // Restores `version` through both questions; what it replaced, kept as a
    // version, or nothing when declined.
    std::optional<KeptVersion> putBack(const KeptVersion& version);
    // The version `kept` names, as the history lists it.
    std::optional<HistoryVersion> listed(const KeptVersion& kept) const;
    // The completion box of `outcome`, with what was done and the notes.
    void showCompletion(const CommandOutcome& outcome, const std::vector<std::string>& notes);
    void showBox(BoxKind kind, MessageId id);
    void killFocusFile(ControlId field, ControlId openButton, std::string& remembered);

    WindowPort& port_;
    Language language_;
    FileSystem& files_;
    UserHistory* history_;
    RegistrationCommand command_;
    EditorLauncher* launcher_;
    KeptVersion undo_;      // the version the undo item puts back; no id while greyed
    std::string undoText_;  // the item's text once it is in the menu
    KeptVersion redo_;      // the version the redo item puts back, the same way
    std::string redoText_;
    // A launcher's late answer finds the dialog only while it exists.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    std::string cutFilePath_;
    std::string calFilePath_;
    std::string ntblPath_;
    std::string lastCondFilePath_;
    CalcTable calcTable_{};
};

// What a browse or edit button is for, for assistive technology: the label of
// the field it serves and the button's caption, both from the catalogue
// ("切削条件ファイル: 参照"). Empty for any other control.
std::string buttonDescription(Language language, ControlId button);

// The filters of a bar-separated list "desc|pattern|...||"; only whole pairs
// count, and the all-files pattern "*.*" becomes "*".
std::vector<FileFilter> parseFileFilters(std::string_view list);

// The folder a file chooser opens on for a field's text: the text when it names
// a folder, else its parent folder when that exists, else nothing.
std::string chooserStartFolder(const FileSystem& files, const std::string& fieldText);

}  // namespace vorlix
