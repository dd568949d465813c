// SPDX-License-Identifier: MIT
#include "dialog/vorlix_dlg.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "catalogue/dialog_texts.h"
#include "catalogue/note_texts.h"
#include "catalogue/system_error_texts.h"
#include "command/report.h"
#include "dialog/box_texts.h"
#include "dialog/cond_hint.h"
#include "dialog/result_focus.h"
#include "util/ascii.h"

namespace vorlix {
namespace {

// What a registration that broke down inside (memory exhausted, a thread's
// failure) tells the user: the condition file was not written, as 2016 says.
// Whatever broke, the replacement was never committed, so the old file stands.
template <typename Run>
CommandOutcome guarded(const Run& run) {
    // std::bad_alloc is itself a std::exception, so its handler has to stand first, or exhausted
    // memory would be reported as EIO. Both handlers build a new outcome, so nothing the broken
    // run had gathered reaches the caller.
    try {
        return run();
    } catch (const std::bad_alloc&) {
        CommandOutcome outcome;
        outcome.result = RegistrationResult::CondFileCannotOpen;
        outcome.systemError = ENOMEM;
        return outcome;
    } catch (const std::exception&) {
        CommandOutcome outcome;
        outcome.result = RegistrationResult::CondFileCannotOpen;
        outcome.systemError = EIO;
        return outcome;
    }
}

}  // namespace

// `launcher` may be null: openInEditor then opens nothing, though it still reports an unreadable
// file. The same `files` and `history` go to command_, so the dialog and the command work on the
// same ones.
CVorlixDlg::CVorlixDlg(WindowPort& port, Language language, FileSystem& files, EditorLauncher* launcher,
                       UserHistory* history)
    : port_(port),
      language_(language),
      files_(files),
      history_(history),
      command_(files, NotePolicy::Report, history),
      launcher_(launcher) {}

void CVorlixDlg::onInitDialog() {
    // An empty catalogue text means the menu gets no version item.
    const std::string versionItem = text(msg::VersionMenuItem);
    if (!versionItem.empty()) port_.addVersionMenuItem(versionItem);
    port_.setTitle(text(msg::DialogTitle));
    const std::pair<ControlId, MessageId> captions[] = {
        {ControlId::CutFileLabel, msg::CutFileLabel},  {ControlId::RefCutFile, msg::BrowseCaption},
        {ControlId::OpenCutFile, msg::EditCaption},    {ControlId::CalFileLabel, msg::CalFileLabel},
        {ControlId::RefCalFile, msg::BrowseCaption},   {ControlId::OpenCalFile, msg::EditCaption},
        {ControlId::NtblLabel, msg::NtblLabel},        {ControlId::RefNTBL, msg::BrowseCaption},
        {ControlId::RegCndFile, msg::RegisterCaption}, {ControlId::PreviwCndFile, msg::PreviewCaption},
        {ControlId::Close, msg::CloseCaption},
    };
    for (const auto& [control, id] : captions) port_.setControlText(control, text(id));
    // Three buttons read 参照 and two 編集: only the field tells them apart.
    for (ControlId button : {ControlId::RefCutFile, ControlId::OpenCutFile, ControlId::RefCalFile,
                             ControlId::OpenCalFile, ControlId::RefNTBL})
        port_.setControlDescription(button, buttonDescription(language_, button));
    // These start disabled because updateCommandButtons reads the state of the two edit buttons as
    // the sign that both files were found. Preview waits for a completed registration.
    for (ControlId id :
         {ControlId::OpenCutFile, ControlId::OpenCalFile, ControlId::RegCndFile, ControlId::PreviwCndFile})
        port_.enableControl(id, false);
    port_.setFocus(ControlId::CutFile);
}

void CVorlixDlg::onSysCommand(unsigned commandId) {
    // The mask drops the low four bits, which Windows reserves in system commands: 0x13 becomes
    // 0x10 and still opens the version box. The undo and redo commands are compared whole.
    if ((commandId & 0xFFF0u) == 16u) port_.showVersionBox();
    if (commandId == kUndoCommand) onUndoLastRegistration();
    if (commandId == kRedoCommand) onRedoLastUndo();
}

// For boxes that need no more than their catalogue text. A kind other than Error, Warning or
// Information gets the question caption.
void CVorlixDlg::showBox(BoxKind kind, MessageId id) {
    const MessageId caption = kind == BoxKind::Error         ? msg::ErrorCaption
                              : kind == BoxKind::Warning     ? msg::WarningCaption
                              : kind == BoxKind::Information ? msg::InformationCaption
                                                             : msg::QuestionCaption;
    port_.messageBox({kind, id, text(caption), text(id), {}, {}, false});
}

// Shared by both file fields: `remembered` is the path last taken from the field, and
// killFocusFile compares against it later. The chosen path goes into the field first, so the field
// shows it even when the rest is skipped as unchanged.
void CVorlixDlg::browseFile(ControlId field, ControlId openButton, std::string& remembered) {
    FileChooserRequest request;
    request.filters = parseFileFilters(lookupText(language_, msg::FileFilter));
    request.startFolder = chooserStartFolder(files_, port_.controlText(field));
    const std::optional<std::string> chosen = port_.chooseFile(request);
    if (!chosen) {
        // Cancelling still refreshes the buttons, since the folder is probed anew there and may
        // have come or gone meanwhile.
        updateCommandButtons();
        return;
    }
    port_.setControlText(field, *chosen);
    // Choosing the remembered file again (letter case aside) changes nothing more.
    if (equalsIgnoreAsciiCase(*chosen, trimView(remembered))) return;
    remembered = *chosen;
    // The path comes from the file chooser, so it is not probed here; a typed or dropped one is,
    // in killFocusFile.
    port_.enableControl(openButton, true);
    updateCommandButtons();
}

void CVorlixDlg::onRefCutFile() { browseFile(ControlId::CutFile, ControlId::OpenCutFile, cutFilePath_); }
void CVorlixDlg::onRefCalFile() { browseFile(ControlId::CalFile, ControlId::OpenCalFile, calFilePath_); }

void CVorlixDlg::onRefNTBL() {
    const std::string oldText = port_.controlText(ControlId::NtblPath);
    FolderChooserRequest request;
    request.title = text(msg::FolderBrowserTitle);
    request.preselected = oldText;
    // Runs while the chooser is in use: a folder that does not probe as a directory brings up the
    // notice and is refused.
    request.accept = [this](const std::string& folder) {
        if (files_.probe(folder) == PathKind::Directory) return true;
        port_.applicationNotice(text(msg::InvalidFolder));
        return false;
    };
    const std::optional<std::string> chosen = port_.chooseFolder(request);
    // Cancelling or choosing the same folder leaves the field and ntblPath_ as they are, but the
    // buttons are refreshed either way.
    if (chosen && *chosen != oldText) {
        port_.setControlText(ControlId::NtblPath, *chosen);
        ntblPath_ = *chosen;
    }
    updateCommandButtons();
}

void CVorlixDlg::killFocusFile(ControlId field, ControlId openButton, std::string& remembered) {
    const std::string current = port_.controlText(field);
    // A field left without a change returns here, before the disk is probed or a button touched.
    if (equalsIgnoreAsciiCase(trimView(remembered), current)) return;
    remembered = trim(current);
    // The edit button must be set before updateCommandButtons runs, which reads its state to
    // decide about the register button.
    port_.enableControl(openButton, files_.probe(remembered) == PathKind::File);
    updateCommandButtons();
}

void CVorlixDlg::onKillFocusCutFile() {
    killFocusFile(ControlId::CutFile, ControlId::OpenCutFile, cutFilePath_);
}
void CVorlixDlg::onKillFocusCalFile() {
    killFocusFile(ControlId::CalFile, ControlId::OpenCalFile, calFilePath_);
}

// Works like killFocusFile without an edit button to set: updateCommandButtons probes the folder
// itself.
void CVorlixDlg::onKillFocusNtblPath() {
    const std::string current = port_.controlText(ControlId::NtblPath);
    if (equalsIgnoreAsciiCase(trimView(ntblPath_), current)) return;
    ntblPath_ = trim(current);
    updateCommandButtons();
}

// Decides without changing anything, so it can be asked before the drop happens; onDrop asks it
// again before taking the item.
bool CVorlixDlg::acceptsDrop(ControlId field, std::span<const std::string> items) const {
    PathKind wanted;
    switch (field) {
    case ControlId::CutFile:
    case ControlId::CalFile: wanted = PathKind::File; break;
    case ControlId::NtblPath: wanted = PathKind::Directory; break;
    default: return false;
    }
    // Several files name no one input: none of them is taken.
    if (items.size() != 1) return false;
    const std::string& path = items.front();
    // Leaving the field would trim "/data/cut.csv " to another file, and a
    // one-line field cannot show a line break.
    if (path.empty() || trimView(path) != path) return false;
    // The cast matters where char is signed: the bytes of a UTF-8 name from 0x80 up would be
    // negative there and be refused as control characters.
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    // A folder dropped on a file field, or a file on the folder field, is refused here.
    return files_.probe(path) == wanted;
}

bool CVorlixDlg::onDrop(ControlId field, std::span<const std::string> items) {
    if (!acceptsDrop(field, items)) return false;
    // The text has to be in the field before the handlers below run, since they read it back from
    // the port. Going through them gives a dropped path the same treatment as a typed one: it is
    // remembered and the buttons follow.
    port_.setControlText(field, items.front());
    if (field == ControlId::CutFile) onKillFocusCutFile();
    if (field == ControlId::CalFile) onKillFocusCalFile();
    if (field == ControlId::NtblPath) onKillFocusNtblPath();
    return true;
}

// Decides whether a registration can be started. It does not look at the two files again but
// trusts the state of their edit buttons, so whoever changes a file field must set its button
// before calling this.
void CVorlixDlg::updateCommandButtons() {
    const std::string ntbl = trim(port_.controlText(ControlId::NtblPath));
    if (ntbl.empty()) {
        port_.enableControl(ControlId::RegCndFile, false);
        return;
    }
    // The folder is probed last, and only when both edit buttons are enabled, which spares a disk
    // access while a file is still missing.
    const bool ready = port_.isControlEnabled(ControlId::OpenCutFile) &&
                       port_.isControlEnabled(ControlId::OpenCalFile) &&
                       files_.probe(ntbl) == PathKind::Directory;
    port_.enableControl(ControlId::RegCndFile, ready);
    // Preview is taken away here but not given back: present enables it after a completed
    // registration.
    if (!ready) port_.enableControl(ControlId::PreviwCndFile, false);
}

// Blanks around a path in a field are not part of it: " /data/cut.csv" is /data/cut.csv.
CommandPaths CVorlixDlg::fieldPaths() const {
    return {trim(port_.controlText(ControlId::CutFile)), trim(port_.controlText(ControlId::CalFile)),
            trim(port_.controlText(ControlId::NtblPath))};
}

// The question by file name alone, used when the registration stage is run by itself. Any answer
// but No lets the file be replaced, so a port has to return No for whatever is meant to refuse.
bool CVorlixDlg::askOverwrite(const std::string& fileName) {
    const BoxAnswer answer = port_.messageBox({BoxKind::Question,
                                               msg::OverwriteQuestion,
                                               text(msg::QuestionCaption),
                                               formatOverwriteQuestion(language_, fileName),
                                               {},
                                               {},
                                               false});
    return answer != BoxAnswer::No;
}

// The question of a full run, which also tells where the file goes and lists the notes of the
// calculation file. The name shown with those notes is read from the field at this moment. As
// above, No is the one answer that refuses.
bool CVorlixDlg::askOverwrite(const OverwriteFacts& facts) {
    BoxTexts told = overwriteQuestionTexts(language_, facts, fieldPaths().calFile);
    const BoxAnswer answer =
        port_.messageBox({BoxKind::Question, msg::OverwriteQuestion, text(msg::QuestionCaption),
                          formatOverwriteQuestion(language_, facts.fileName), std::move(told.informative),
                          std::move(told.details), false});
    return answer != BoxAnswer::No;
}

// The text comes from stoppedText and not from a catalogue message, hence the number 0.
void CVorlixDlg::confirmStopped() {
    port_.messageBox({BoxKind::Information,
                      0,
                      text(msg::InformationCaption),
                      std::string(stoppedText(language_)),
                      {},
                      {},
                      false});
}

void CVorlixDlg::showError(MessageId id, std::string informative, std::string details) {
    port_.messageBox({BoxKind::Error, id, text(msg::ErrorCaption), text(id), std::move(informative),
                      std::move(details), false});
}

namespace {

// The notes of both inputs, one a line, the calculation file's first:
// «/data/calc.csv:3: text», as the command line prints a note.
std::vector<std::string> noteLines(const Report& report) {
    std::vector<std::string> lines;
    for (const ReportNote& note : report.notes) lines.push_back(note.lineText());
    return lines;
}

}  // namespace

// The stages and the full run all show their outcome through here. It first remembers the written
// file, then leaves if there is no message, and otherwise shows either the completion or an error
// with its detail and notes.
void CVorlixDlg::present(const CommandOutcome& outcome) {
    // Stands before the early return because a registration stage run alone shows no message on
    // success, yet its file must still open with the preview button.
    if (const std::string written = outcome.writtenFile(); !written.empty()) lastCondFilePath_ = written;
    const MessageId message = outcome.message();
    if (message == 0) return;
    const Report report = reportOf(language_, outcome, fieldPaths());
    const std::vector<std::string> notes = noteLines(report);
    if (outcome.stage() == Stage::Completed) {
        showCompletion(outcome, notes);
        // A second box after the completion: the new file was written, but the old one could not
        // be kept as a version.
        if (outcome.kept.notKept()) showBox(BoxKind::Warning, msg::VersionNotKept);
        // The button is enabled before the focus moves to it, since a disabled control cannot
        // normally take the focus.
        port_.enableControl(ControlId::PreviwCndFile, true);
        port_.setFocus(focusOf(outcome.result));
        return;
    }
    std::string informative = report.detail();
    // «NTBL/COND» chosen as the folder, or one that holds it only deeper.
    if (outcome.result == StageResult{Validation{PathCheck::NtblWithoutCond}}) {
        if (const std::string meant = folderHoldingCond(fieldPaths().ntblPath); !meant.empty())
            informative.append("\n").append(condHintLine(language_, meant));
    }
    // The focus moves first, so the control holds it when the box is closed.
    port_.setFocus(focusOf(outcome.result));
    showError(message, std::move(informative), joined(notes));
}

void CVorlixDlg::showCompletion(const CommandOutcome& outcome, const std::vector<std::string>& notes) {
    const MessageId message = outcome.message();
    MessageBoxRequest box{
        BoxKind::Information, message, text(msg::InformationCaption), text(message), {}, {}, false};
    // Empty when the outcome has no listed version; the number 1 is then passed to completionTexts
    // in its place.
    const std::optional<HistoryVersion> version = listed(outcome.kept);
    // Made absolute by its text alone: the folder was held, nothing is looked up again.
    std::error_code ec;
    std::filesystem::path written = std::filesystem::absolute(outcome.conditionFile, ec);
    // The destination recorded with the kept version comes first, then the path as it was given if
    // it could not be made absolute, else the absolute path with its dots resolved: "/data/a/../b"
    // is shown as "/data/b".
    const std::string destination = !outcome.kept.destination.empty() ? outcome.kept.destination
                                    : ec                              ? outcome.conditionFile
                                                                      : written.lexically_normal().string();
    BoxTexts told = completionTexts(language_, outcome, destination, version ? version->number : 1, notes);
    box.informativeText = std::move(told.informative);
    box.detailedText = std::move(told.details);
    // The box stays an Information box; notes change its icon alone.
    box.warningIcon = !notes.empty();
    port_.messageBox(box);
}

// The returned function holds `this`, so it must not be called once the dialog is gone.
ConfirmOverwrite CVorlixDlg::confirmOverwrite() {
    return [this](const std::string& name) { return askOverwrite(name); };
}

// The table is cleared before the calculation file is read, so even one that
// cannot be opened leaves it all zero, and again after every registration; a
// failed read leaves what it read, as the stage alone does.
CommandOutcome CVorlixDlg::onRegCndFile() {
    // Runs the three steps in a row, with no control and no progress callback. The paths are read
    // once, at the start, so the run works on what the fields held when the button was pressed.
    const CommandPaths paths = beginRegistration();
    const AskOverwrite ask = [this](const OverwriteFacts& facts) { return askOverwrite(facts); };
    CommandOutcome outcome = runRegistration(paths, ask, {}, {});
    endRegistration(outcome);
    return outcome;
}

CommandPaths CVorlixDlg::beginRegistration() {
    // Clearing comes first, so values from an earlier calculation file cannot reach this
    // registration.
    resetCalcTable(calcTable_);
    return fieldPaths();
}

// Reads no field and shows no box itself; the window is reached through `ask` alone. Presenting
// the outcome is left to endRegistration, which has to follow.
CommandOutcome CVorlixDlg::runRegistration(const CommandPaths& paths, const AskOverwrite& ask,
                                           const RunControl& control, const WriteProgress& written) {
    CommandOutcome outcome = guarded([&] { return command_.run(paths, calcTable_, ask, control, written); });
    // A run that ended in the validation or the calculation leaves the table as it is. One that
    // broke down carries a RegistrationResult, so it is cleared like any other that got as far as
    // the registration.
    if (outcome.stage() == Stage::Registration || outcome.stage() == Stage::Completed)
        resetCalcTable(calcTable_);
    return outcome;
}

void CVorlixDlg::endRegistration(const CommandOutcome& outcome) {
    present(outcome);
    // Remembered after the boxes are closed, and not for a declined or failed run, which leaves
    // nothing new to undo.
    if (outcome.stage() == Stage::Completed) rememberUndo(outcome);
}

// Runs the first stage alone: a rejection is shown as in a full run, while accepted inputs return
// 0 without a box.
int CVorlixDlg::validateInputs() {
    const CommandOutcome outcome = command_.validateInputs(fieldPaths());
    present(outcome);
    return outcome.code();
}

// Runs the second stage alone and leaves its values in calcTable_, where registerConditionFile
// expects them. Clearing first keeps values of an earlier file from mixing with the new ones.
int CVorlixDlg::readCalculationFile() {
    resetCalcTable(calcTable_);
    const CommandOutcome outcome =
        guarded([&] { return command_.readCalculationFile(fieldPaths(), calcTable_); });
    present(outcome);
    return outcome.code();
}

// Runs the last stage alone, on whatever calcTable_ holds, so readCalculationFile has to come
// before it.
int CVorlixDlg::registerConditionFile() {
    const CommandOutcome outcome =
        guarded([&] { return command_.registerConditionFile(fieldPaths(), calcTable_, confirmOverwrite()); });
    // Cleared whether the registration succeeded or not: the calculation file must be read again
    // before the next one.
    resetCalcTable(calcTable_);
    present(outcome);
    // Asks succeeded() and not for Stage::Completed, because a stage run alone ends with its own
    // RegistrationResult and not with a Completion.
    if (outcome.succeeded()) rememberUndo(outcome);
    return outcome.code();
}

// The path that enabled the button and that a registration reads: trimmed, as
// leaving the field and the validation take it.
void CVorlixDlg::onOpenCutFile() { openInEditor(trim(port_.controlText(ControlId::CutFile))); }
void CVorlixDlg::onOpenCalFile() { openInEditor(trim(port_.controlText(ControlId::CalFile))); }

void CVorlixDlg::onPreviwCndFile() {
    // Empty until a condition file has been written, and the button then does nothing.
    if (!lastCondFilePath_.empty()) openInEditor(lastCondFilePath_);
}

void CVorlixDlg::openInEditor(const std::string& path) {
    if (!files_.isReadableFile(path)) {
        int error = 0;
        // The second look fetches the reason for the box. A directory can be probed without an
        // error, so its reason is set by hand below.
        const PathKind kind = files_.probe(path, &error);
        if (kind == PathKind::Directory) error = EISDIR;
        showError(msg::CannotOpenFile,
                  cannotOpenText(language_, path, systemErrorText(language_, error), {}));
        return;
    }
    if (launcher_ == nullptr) return;
    // No program started: the user learns it as for a file that is gone, with each program's reason.
    launcher_->launch(
        path, [this, path, alive = std::weak_ptr<const bool>(alive_)](const LaunchReport& report) {
            // The report may come after the dialog is gone. The weak pointer to alive_ tells, and
            // it has to be locked before showError uses `this`; the path is captured as a copy for
            // the same reason.
            if (!report.started && alive.lock())
                showError(msg::CannotOpenFile, cannotOpenText(language_, path, {}, report.failed));
        });
}

// Joins the field's label and the button's caption, so RefCutFile reads as the cut file label, ":
// " and the browse caption. A control not in the table gets an empty text.
std::string buttonDescription(Language language, ControlId button) {
    struct Served {
        ControlId button;
        MessageId field, caption;
    };
    constexpr Served kServed[] = {
        {ControlId::RefCutFile, msg::CutFileLabel, msg::BrowseCaption},
        {ControlId::OpenCutFile, msg::CutFileLabel, msg::EditCaption},
        {ControlId::RefCalFile, msg::CalFileLabel, msg::BrowseCaption},
        {ControlId::OpenCalFile, msg::CalFileLabel, msg::EditCaption},
        {ControlId::RefNTBL, msg::NtblLabel, msg::BrowseCaption},
    };
    for (const Served& s : kServed) {
        if (s.button == button)
            return std::string(lookupText(language, s.field)) + ": " +
                   std::string(lookupText(language, s.caption));
    }
    return {};
}

// Splits a list of the form "name|patterns|name|patterns||" at its bars and pairs the pieces.
// "A|*.a;*.b|All|*.*||" gives A with "*.a" and "*.b", then All with "*".
std::vector<FileFilter> parseFileFilters(std::string_view list) {
    std::vector<std::string_view> elements;
    // A piece counts when a bar ends it; text after the last bar is dropped.
    for (std::size_t bar; (bar = list.find('|')) != std::string_view::npos;) {
        elements.push_back(list.substr(0, bar));
        list.remove_prefix(bar + 1);
    }
    std::vector<FileFilter> filters;
    // Steps by pairs, and `i + 1` must exist, so a name left without patterns makes no filter.
    for (std::size_t i = 0; i + 1 < elements.size(); i += 2) {
        if (elements[i].empty()) break;  // the second bar of "||" ends the list
        FileFilter filter{std::string(elements[i]), {}};
        std::string_view patterns = elements[i + 1];
        // Patterns are ';'-separated; « *.*» carries a blank before the asterisk.
        while (!patterns.empty()) {
            const std::size_t semi = patterns.find(';');
            const std::string pattern = trim(patterns.substr(0, semi));
            // After the last pattern there is no semicolon, and the rest becomes empty, which ends
            // the loop.
            patterns = semi == std::string_view::npos ? std::string_view{} : patterns.substr(semi + 1);
            // Doubled or trailing semicolons add no empty pattern: "*.a;;*.b" gives two.
            if (pattern.empty()) continue;
            // As a glob "*.*" would miss names without a dot, so it becomes "*", which matches
            // them too.
            filter.patterns.push_back(pattern == "*.*" ? "*" : pattern);
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// Tries the path itself as a folder, then the folder above it, and returns an empty text when
// neither is there. The file named need not exist: "/data/cut.csv" starts in "/data" as long as
// that is a folder.
std::string chooserStartFolder(const FileSystem& files, const std::string& fieldText) {
    const std::string path = trim(fieldText);
    if (path.empty()) return {};
    if (files.probe(path) == PathKind::Directory) return path;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // A slash at position 0 means the file lies in the root: "/cut.csv" gives "/", where the
    // substring would be empty.
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    return files.probe(parent) == PathKind::Directory ? parent : std::string{};
}

}  // namespace vorlix
