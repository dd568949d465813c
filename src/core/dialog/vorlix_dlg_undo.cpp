// SPDX-License-Identifier: MIT
#include <string>
#include <utility>

#include "catalogue/dialog_texts.h"
#include "dialog/vorlix_dlg.h"

namespace vorlix {

// Undo and redo of the last registration, run as a swap of two kept versions: restoring one
// replaces the current file, and the file so replaced becomes what the other item offers.
// rememberUndo starts the cycle after a registration, the two handlers pass their version through
// putBack, and showUndoItems then brings the menu in line with undo_ and redo_. An empty id stands
// for nothing to restore.
std::optional<HistoryVersion> CVorlixDlg::listed(const KeptVersion& kept) const {
    if (history_ == nullptr || !history_->store || kept.id.empty()) return std::nullopt;
    for (HistoryVersion& v : history_->store->list(kept.destination).versions)
        if (v.id == kept.id) return std::move(v);
    return std::nullopt;
}

void CVorlixDlg::rememberUndo(const CommandOutcome& outcome) {
    const bool hadItem = !undoText_.empty();
    // A replaced file that was not kept cannot be put back, so it leaves undo_ without an id and
    // the item greyed.
    undo_ = outcome.kept.replaced && outcome.kept.result == KeepResult::Kept ? outcome.kept : KeptVersion{};
    // What an earlier undo replaced is no longer what this registration replaced.
    redo_ = {};
    if (undo_.id.empty() && !hadItem) return;  // nothing yet to undo: the menu stays as it was
    showUndoItems();
}

// A version with an id that the history no longer lists gets the plain caption, since its time is
// unknown.
void CVorlixDlg::showUndoItems() {
    // A greyed item keeps the text it last had: the version it put back.
    if (const std::optional<HistoryVersion> v = listed(undo_))
        undoText_ = undoItemText(language_, v->record.timeNs);
    else if (canUndo() || undoText_.empty())
        undoText_ = text(msg::UndoMenuItem);
    port_.setUndoMenuItem(undoText_, canUndo());
    // The redo item stays out of the menu until an undo has left something to redo; once it has a
    // text it is updated even when greyed.
    if (!canRedo() && redoText_.empty()) return;
    if (const std::optional<HistoryVersion> v = listed(redo_))
        redoText_ = redoItemText(language_, v->record.timeNs);
    port_.setRedoMenuItem(redoText_, canRedo());
}

// Returns nothing when the user declined or there is no history, and the callers then leave both
// versions as they are. Any other end, an error included, returns a value, whose id is empty
// unless a replaced file was kept.
std::optional<KeptVersion> CVorlixDlg::putBack(const KeptVersion& version) {
    if (history_ == nullptr) return std::nullopt;
    // Both questions name the file by its whole path and the version by its
    // time and size, as the restore found them: the version it really puts back.
    const auto toldOf = [this](const RestoreFacts& facts) {
        return destinationLine(language_, facts.destination) + "\n" +
               versionLine(language_, facts.versionTimeNs, facts.versionSize);
    };
    const auto question = [this, &toldOf](MessageId id, const RestoreFacts& facts) {
        const std::string name = fileNameOf(facts.destination);
        return port_.messageBox({BoxKind::Question,
                                 id,
                                 text(msg::QuestionCaption),
                                 id == msg::OverwriteQuestion ? formatOverwriteQuestion(language_, name)
                                                              : formatChangedSinceQuestion(language_, name),
                                 toldOf(facts),
                                 {},
                                 false}) != BoxAnswer::No;
    };
    const ConfirmRestore overwrite = [&](const RestoreFacts& facts) {
        return question(msg::OverwriteQuestion, facts);
    };
    const ConfirmRestore changed = [&](const RestoreFacts& facts) {
        return question(msg::ChangedSinceQuestion, facts);
    };
    const RestoreOutcome restored =
        restoreVersion(files_, *history_, version.destination, {0, version.id}, overwrite, changed);
    if (restored.result == RestoreResult::Declined) return std::nullopt;
    const MessageId message = messageOf(restored.result);
    const bool done = restored.result == RestoreResult::Restored;
    port_.messageBox({done ? BoxKind::Information : BoxKind::Error,
                      message,
                      text(done ? msg::InformationCaption : msg::ErrorCaption),
                      text(message),
                      restored.facts.destination.empty() ? destinationLine(language_, version.destination)
                                                         : toldOf(restored.facts),
                      {},
                      false});
    if (restored.kept.notKept()) showBox(BoxKind::Warning, msg::VersionNotKept);
    return restored.kept.replaced && restored.kept.result == KeepResult::Kept ? restored.kept : KeptVersion{};
}

void CVorlixDlg::onUndoLastRegistration() {
    if (!canUndo()) return;
    const std::optional<KeptVersion> replaced = putBack(undo_);
    if (!replaced) return;
    // Cleared only now, because putBack worked on a reference to undo_. If a registration replaced
    // A with B, the undo restores A and redo_ takes B.
    undo_ = {};
    redo_ = *replaced;
    showUndoItems();
}

void CVorlixDlg::onRedoLastUndo() {
    if (!canRedo()) return;
    const std::optional<KeptVersion> replaced = putBack(redo_);
    if (!replaced) return;
    // The mirror of the undo: B goes back, and A, which it replaced, is what undo_ offers again,
    // so the two items can alternate.
    redo_ = {};
    undo_ = *replaced;
    showUndoItems();
}

}  // namespace vorlix
