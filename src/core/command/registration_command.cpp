// SPDX-License-Identifier: MIT
#include "command/registration_command.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "calc/calculation_reader.h"
#include "fields/file_text.h"
#include "registration/registration.h"

namespace vorlix {
namespace {

// A failed check, the path it concerns and the system's reason.
struct Rejection {
    PathCheck check;
    std::string subject;
    // An errno value; 0 where the system was not asked, as for an empty path.
    int systemError = 0;
};

// The first failing check of a file field: empty, then missing, then a folder.
std::optional<Rejection> checkFile(const FileSystem& files, const std::string& path, PathCheck notSet,
                                   PathCheck missing, PathCheck isFolder) {
    if (path.empty()) return Rejection{notSet, {}, 0};
    int error = 0;
    const PathKind kind = files.probe(path, &error);
    if (kind == PathKind::Missing) return Rejection{missing, path, error};
    // Finding a folder is no error for the probe, so the fitting errno is supplied here.
    if (kind == PathKind::Directory) return Rejection{isFolder, path, EISDIR};
    return std::nullopt;
}

// Checks the calculation file, then the NTBL folder, then COND inside it, and stops at the first
// failure, so several wrong paths are reported one at a time.
std::optional<Rejection> checkSharedPaths(const FileSystem& files, const CommandPaths& paths) {
    if (auto r = checkFile(files, paths.calFile, PathCheck::CalFileNotSet, PathCheck::CalFileMissing,
                           PathCheck::CalFileIsFolder))
        return r;
    if (paths.ntblPath.empty()) return Rejection{PathCheck::NtblNotSet, {}, 0};
    int error = 0;
    const PathKind kind = files.probe(paths.ntblPath, &error);
    if (kind == PathKind::Missing) return Rejection{PathCheck::NtblMissing, paths.ntblPath, error};
    if (kind == PathKind::File) return Rejection{PathCheck::NtblNotFolder, paths.ntblPath, ENOTDIR};
    // Any entry named COND will do, a plain file too.
    const std::string cond = paths.ntblPath + "/COND";
    if (files.probe(cond, &error) == PathKind::Missing)
        return Rejection{PathCheck::NtblWithoutCond, cond, error};
    return std::nullopt;
}

// What replaced a version, as the history lists it: the input paths made
// absolute, without looking them up.
std::string absoluteInput(const std::string& path) {
    // This overload reports failure through ec instead of throwing, and the path is then kept as
    // given. Otherwise dots are resolved by text alone: in /work, «in/../x.csv» becomes
    // «/work/x.csv», even where «in» is a symbolic link.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

// With no rejection the Validation is empty, which the callers take as success, and the fault
// fields keep their defaults.
CommandOutcome validationOutcome(const std::optional<Rejection>& rejected) {
    CommandOutcome outcome;
    outcome.result = Validation{};
    if (!rejected) return outcome;
    outcome.result = Validation{rejected->check};
    outcome.atFault.path = rejected->subject;
    outcome.systemError = rejected->systemError;
    return outcome;
}

// Marks a run as complete once its registration succeeded. A failure keeps its registration
// result, because notesAtFault picks the cutting notes by stage; the other fields pass through
// unchanged.
CommandOutcome completed(CommandOutcome registered) {
    if (registered.succeeded()) registered.result = Completion{};
    return registered;
}

}  // namespace

CommandOutcome RegistrationCommand::validateCutFile(const CommandPaths& paths) const {
    return validationOutcome(checkFile(files_, paths.cutFile, PathCheck::CutFileNotSet,
                                       PathCheck::CutFileMissing, PathCheck::CutFileIsFolder));
}

CommandOutcome RegistrationCommand::validateSharedInputs(const CommandPaths& paths) const {
    return validationOutcome(checkSharedPaths(files_, paths));
}

// The cut file comes first, so its fault is the one reported when a shared input is wrong too. A
// batch uses the halves apart: prepareBatch checks the shared inputs, preparedWith the cut file.
CommandOutcome RegistrationCommand::validateInputs(const CommandPaths& paths) const {
    if (CommandOutcome o = validateCutFile(paths); !o.succeeded()) return o;
    return validateSharedInputs(paths);
}

// Reads the calculation file into the caller's table and gathers its notes in the outcome. The
// table can be filled even when the outcome is a failure, as under strict, so check the outcome
// before registering from it.
CommandOutcome RegistrationCommand::readCalculationFile(const CommandPaths& paths, CalcTable& table) const {
    CommandOutcome outcome;
    NoteCollector& notes = outcome.calculationNotes;
    CalcReadOutcome read{CalcResult::CannotOpen, 0};
    int openError = 0;
    if (const OpenedInput source = files_.openForReading(paths.calFile); source.file) {
        read = readCalculationLines(*source.file, table, notes, &outcome.calcRows);
        // «1.0<TAB>0.8<TAB>…»: nothing of such a file is a column; its first bytes say why.
        if (read.result == CalcResult::Invalid) {
            // Goes in front of the other notes because reasonNote looks at the first one for a
            // cause that holds whatever the failing line is.
            if (const std::optional<NoteKind> cause = wholeFileCause(source.file->fileStart(kFileStartBytes)))
                notes.addFirst({NoteFile::Calculation, 1, *cause, 0, 0, 0, {}});
        }
    } else {
        openError = source.error;
    }
    if (read.result == CalcResult::Loaded && policy_ == NotePolicy::Strict && !notes.empty()) {
        // Nothing is registered from factors that may have been misread; the
        // table stays as read, for the user to see.
        read = {CalcResult::Invalid, notes.kept().empty() ? 0 : notes.kept().front().line};
        outcome.strictFailure = true;
    }
    outcome.result = read.result;
    if (read.result == CalcResult::Loaded) return outcome;
    outcome.atFault = {paths.calFile, read.line};
    outcome.systemError = openError;
    return outcome;
}

// The pointer leads into `outcome` and is valid no longer than that. Validation gathers no notes
// and a completed run has no fault, so both give null.
const NoteCollector* notesAtFault(const CommandOutcome& outcome) noexcept {
    switch (outcome.stage()) {
    case Stage::Calculation: return &outcome.calculationNotes;
    case Stage::Registration: return &outcome.cuttingNotes;
    case Stage::Validation:
    case Stage::Completed: break;
    }
    return nullptr;
}

// Finds the note that explains a failure: a first note of one of the kinds listed below wins
// whatever its line, otherwise the first note that covers the failing line. Null on success, and
// also under strict, where the number of notes is the reason rather than a single one.
const ReadingNote* reasonNote(const CommandOutcome& outcome) noexcept {
    const NoteCollector* notes = notesAtFault(outcome);
    if (outcome.succeeded() || outcome.strictFailure || notes == nullptr) return nullptr;
    const std::vector<ReadingNote>& kept = notes->kept();
    if (kept.empty()) return nullptr;
    switch (kept.front().kind) {
    case NoteKind::FileUtf16:
    case NoteKind::FileNulBytes:
    case NoteKind::FileTabSeparated:
    case NoteKind::FileCrLineEnds:
    case NoteKind::FileSemicolonSeparated:
    case NoteKind::FileNoToolType:
    case NoteKind::FileNoWorkMaterial:
    case NoteKind::FileNoRow:
    case NoteKind::CutToolTypeUnknown: return &kept.front();
    default: break;
    }
    const std::size_t line = outcome.atFault.line;
    if (line == 0) return nullptr;
    // A quoted cell with a line break names every line of it, the failing one too.
    const auto at = std::find_if(kept.begin(), kept.end(), [line](const ReadingNote& n) {
        return n.line == line || (n.kind == NoteKind::QuotedLineBreak && n.line < line && line <= n.number);
    });
    return at == kept.end() ? nullptr : &*at;
}

// A target counts as registered earlier if it has the same path, is the same file under another
// path, or has the same file name in the same folder. The last test catches a folder reached by
// two paths when the target file has no identity to compare.
TargetRefusal BatchRecord::refusalOf(const Target& target) const {
    const auto same = [&](const Target& earlier) {
        // Two empty optionals compare equal, so without the first test folders of unknown identity
        // would count as one, and unrelated targets with the same file name would be refused.
        const bool sameFolder = target.folder && target.folder == earlier.folder;
        const bool sameFile = target.file && target.file == earlier.file;
        return earlier.path == target.path || sameFile ||
               (sameFolder && fileNameOf(earlier.path) == fileNameOf(target.path));
    };
    return std::any_of(targets_.begin(), targets_.end(), same) ? TargetRefusal::RegisteredEarlier
                                                               : TargetRefusal::None;
}

void BatchRecord::add(Target registered) { targets_.push_back(std::move(registered)); }

CommandOutcome RegistrationCommand::registerConditionFile(const CommandPaths& paths, const CalcTable& table,
                                                          const ConfirmOverwrite& confirm,
                                                          const CheckTarget& check,
                                                          const RunControl& control) const {
    return registerWith(paths, table, confirm, check, control, nullptr, nullptr, {});
}

// Single and batch runs both register through here. When `ask` is set it puts the overwrite
// question and `confirm` goes unused. `calculationNotes` may be null, as in a batch, and the
// question then carries none.
CommandOutcome RegistrationCommand::registerWith(const CommandPaths& paths, const CalcTable& table,
                                                 const ConfirmOverwrite& confirm, const CheckTarget& check,
                                                 const RunControl& control, const AskOverwrite* ask,
                                                 const NoteCollector* calculationNotes,
                                                 const WriteProgress& written) const {
    // Stays empty without a history or with it switched off; the question and the outcome then
    // keep their default values for what is kept.
    std::optional<HistoryKeeper> keeper;
    if (history_ != nullptr && !history_->off)
        keeper.emplace(history_->store.get(), history_->error, absoluteInput(paths.cutFile),
                       absoluteInput(paths.calFile));
    // Whether the old file can be kept is known before the question: it is told then, not after.
    StandingFile standing;
    // The second callback stores the facts of the file already at the target, which `told` and the
    // outcome read later. It holds `standing` by reference, so `standing` must outlive the
    // registration.
    RunWatch watch{written, [&standing](const StandingFile& s) { standing = s; }};
    const ConfirmOverwrite told = [&](const std::string& name) {
        OverwriteFacts facts;
        facts.fileName = name;
        facts.standing = standing;
        if (calculationNotes != nullptr) facts.calculationNotes = *calculationNotes;
        // An old file that can't be read can't be kept either, so the answer is Failed without
        // asking the keeper.
        if (keeper) facts.keep = standing.readable ? keeper->wouldKeep(standing.size) : KeepResult::Failed;
        return (*ask)(facts);
    };
    CommandOutcome outcome;
    const RegistrationOutcome registered =
        registerConditions(files_, paths.ntblPath, paths.cutFile, table, ask != nullptr ? told : confirm, {},
                           check, control, {&outcome.cuttingNotes, policy_ == NotePolicy::Strict},
                           keeper ? &*keeper : nullptr, ask != nullptr || written ? watch : RunWatch{});
    outcome.strictFailure = registered.strictFailure;
    if (keeper && registered.result == RegistrationResult::Registered) outcome.kept = keeper->kept();
    outcome.result = registered.result;
    outcome.conditionFile = registered.target;
    outcome.systemError = registered.systemError;
    outcome.refusal = registered.refusal;
    outcome.realFolder = registered.realFolder;
    outcome.replacedFile = !standing.path.empty();
    outcome.sections = registered.sections;
    outcome.records = registered.records;
    // The first three results blame no file, so atFault stays empty. With no default label, a
    // compiler can warn about a result left out.
    switch (registered.result) {
    case RegistrationResult::Registered:
    case RegistrationResult::Declined:
    case RegistrationResult::Cancelled: break;
    // A fault of the condition file concerns that file; every other, the input.
    case RegistrationResult::CondFileCannotOpen: outcome.atFault = {registered.target, 0}; break;
    case RegistrationResult::CutFileCannotOpen:
    case RegistrationResult::ToolTypeInvalid:
    case RegistrationResult::WorkMaterialInvalid:
    case RegistrationResult::CuttingRowsInvalid: outcome.atFault = {paths.cutFile, registered.line}; break;
    }
    return outcome;
}

// Runs the stages in order, paths, calculation file, registration, and returns the outcome of the
// first that fails.
CommandOutcome RegistrationCommand::run(const CommandPaths& paths, CalcTable& table,
                                        const ConfirmOverwrite& confirm, const RunControl& control) const {
    if (CommandOutcome o = validateInputs(paths); !o.succeeded()) return o;
    CommandOutcome read = readCalculationFile(paths, table);
    if (!read.succeeded()) return read;
    CommandOutcome outcome = completed(registerConditionFile(paths, table, confirm, {}, control));
    // The registration returned an outcome of its own, so the notes and rows of the read are moved
    // over; they would be lost otherwise.
    outcome.calculationNotes = std::move(read.calculationNotes);
    outcome.calcRows = std::move(read.calcRows);
    return outcome;
}

CommandOutcome RegistrationCommand::run(const CommandPaths& paths, CalcTable& table, const AskOverwrite& ask,
                                        const RunControl& control, const WriteProgress& written) const {
    if (CommandOutcome o = validateInputs(paths); !o.succeeded()) return o;
    CommandOutcome read = readCalculationFile(paths, table);
    if (!read.succeeded()) return read;
    // The question borrows the calculation notes while the registration runs, so they may be moved
    // into the outcome only afterwards.
    CommandOutcome outcome =
        completed(registerWith(paths, table, {}, {}, control, &ask, &read.calculationNotes, written));
    outcome.calculationNotes = std::move(read.calculationNotes);
    outcome.calcRows = std::move(read.calcRows);
    return outcome;
}

// Must succeed before runPrepared is called with this table: it fills the table once, and
// runPrepared takes it as const for one cut file after another.
CommandOutcome RegistrationCommand::prepareBatch(const CommandPaths& paths, CalcTable& table) const {
    if (CommandOutcome o = validateSharedInputs(paths); !o.succeeded()) return o;
    return readCalculationFile(paths, table);
}

CommandOutcome RegistrationCommand::runPrepared(const CommandPaths& paths, const CalcTable& table,
                                                const ConfirmOverwrite& confirm, BatchRecord* record) const {
    return preparedWith(paths, table, confirm, nullptr, record);
}

CommandOutcome RegistrationCommand::runPrepared(const CommandPaths& paths, const CalcTable& table,
                                                const AskOverwrite& ask, BatchRecord* record) const {
    return preparedWith(paths, table, {}, &ask, record);
}

CommandOutcome RegistrationCommand::preparedWith(const CommandPaths& paths, const CalcTable& table,
                                                 const ConfirmOverwrite& confirm, const AskOverwrite* ask,
                                                 BatchRecord* record) const {
    if (CommandOutcome o = validateCutFile(paths); !o.succeeded()) return o;
    // The lambda below dereferences `record`, so a run without one ends here and is not checked
    // against earlier targets.
    if (record == nullptr) return completed(registerWith(paths, table, confirm, {}, {}, ask, nullptr, {}));
    // a/x.csv b/x.csv: the second would silently replace what the first just registered.
    BatchRecord::Target found;
    const CheckTarget check = [&](const std::string& target) {
        // The folder is the target up to its last slash: «out/COND» for «out/COND/x». Both
        // identities are taken at the check and kept in `found` for the record.
        found = {target, files_.identity(target.substr(0, target.rfind('/'))), files_.identity(target)};
        return record->refusalOf(found);
    };
    CommandOutcome outcome = registerWith(paths, table, confirm, check, {}, ask, nullptr, {});
    // A failed registration is not recorded, so it does not cause a later cut file with the same
    // target to be refused.
    if (outcome.succeeded()) {
        // A real run leaves a new file there; a dry run leaves the old one, if any.
        if (std::optional<FileIdentity> written = files_.identity(outcome.conditionFile))
            found.file = written;
        record->add(std::move(found));
    }
    return completed(std::move(outcome));
}

}  // namespace vorlix
