// SPDX-License-Identifier: MIT
#include "dialog/vorlix_dlg.h"

#include <memory>

#include "calc/calculation_reader.h"
#include "platform/file_system.h"
#include "platform/line_source.h"
#include "registration/registration.h"
#include "util/ascii.h"

namespace vorlix {

CVorlixDlg::CVorlixDlg(WindowPort& port, Language language, EditorLauncher* launcher)
    : port_(port), language_(language), launcher_(launcher) {}

void CVorlixDlg::onInitDialog() {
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
    for (ControlId id :
         {ControlId::OpenCutFile, ControlId::OpenCalFile, ControlId::RegCndFile, ControlId::PreviwCndFile})
        port_.enableControl(id, false);
    port_.setFocus(ControlId::CutFile);
}

void CVorlixDlg::onSysCommand(unsigned commandId) {
    if ((commandId & 0xFFF0u) == 16u) port_.showVersionBox();
}

void CVorlixDlg::browseFile(ControlId field, ControlId openButton, std::string& remembered) {
    FileChooserRequest request;
    request.filters = parseFileFilters(lookupText(language_, msg::FileFilter));
    request.startFolder = chooserStartFolder(port_.controlText(field));
    const std::optional<std::string> chosen = port_.chooseFile(request);
    if (!chosen) {
        updateCommandButtons();
        return;
    }
    port_.setControlText(field, *chosen);
    // Choosing the remembered file again (letter case aside) changes nothing more.
    if (equalsIgnoreAsciiCase(*chosen, trimView(remembered))) return;
    remembered = *chosen;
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
    request.accept = [this](const std::string& folder) {
        if (probePath(folder) == PathKind::Directory) return true;
        port_.applicationNotice(text(msg::InvalidFolder));
        return false;
    };
    const std::optional<std::string> chosen = port_.chooseFolder(request);
    if (chosen && *chosen != oldText) {
        port_.setControlText(ControlId::NtblPath, *chosen);
        ntblPath_ = *chosen;
    }
    updateCommandButtons();
}

void CVorlixDlg::killFocusFile(ControlId field, ControlId openButton, std::string& remembered) {
    const std::string current = port_.controlText(field);
    if (equalsIgnoreAsciiCase(trimView(remembered), current)) return;
    remembered = trim(current);
    port_.enableControl(openButton, probePath(remembered) == PathKind::File);
    updateCommandButtons();
}

void CVorlixDlg::onKillFocusCutFile() {
    killFocusFile(ControlId::CutFile, ControlId::OpenCutFile, cutFilePath_);
}
void CVorlixDlg::onKillFocusCalFile() {
    killFocusFile(ControlId::CalFile, ControlId::OpenCalFile, calFilePath_);
}

void CVorlixDlg::onKillFocusNtblPath() {
    const std::string current = port_.controlText(ControlId::NtblPath);
    if (equalsIgnoreAsciiCase(trimView(ntblPath_), current)) return;
    ntblPath_ = trim(current);
    updateCommandButtons();
}

void CVorlixDlg::updateCommandButtons() {
    const std::string ntbl = trim(port_.controlText(ControlId::NtblPath));
    if (ntbl.empty()) {
        port_.enableControl(ControlId::RegCndFile, false);
        return;
    }
    const bool ready = port_.isControlEnabled(ControlId::OpenCutFile) &&
                       port_.isControlEnabled(ControlId::OpenCalFile) &&
                       probePath(ntbl) == PathKind::Directory;
    port_.enableControl(ControlId::RegCndFile, ready);
    if (!ready) port_.enableControl(ControlId::PreviwCndFile, false);
}

CommandOutcome CVorlixDlg::runRegistrationCommand() {
    using Stage = CommandOutcome::Stage;
    if (const int r = validateInputs(); r != 0) return {Stage::Validation, r};
    if (const int r = readCalculationFile(); r != 0) return {Stage::Calculation, r};
    if (const int r = registerConditionFile(); r != 0) return {Stage::Registration, r};
    port_.messageBox(
        {BoxKind::Information, msg::Registered, text(msg::InformationCaption), text(msg::Registered), {}, 0});
    port_.enableControl(ControlId::PreviwCndFile, true);
    port_.setFocus(ControlId::PreviwCndFile);
    return {Stage::Completed, 0};
}

void CVorlixDlg::showError(ControlId focus, MessageId id, std::string file, std::size_t line) {
    port_.setFocus(focus);
    port_.messageBox({BoxKind::Error, id, text(msg::ErrorCaption), text(id), std::move(file), line});
}

int CVorlixDlg::validateInputs() {
    struct FileCheck {
        ControlId field;
        ControlId browse;
        MessageId empty, missing, folder;
    };
    const FileCheck files[] = {
        {ControlId::CutFile, ControlId::RefCutFile, msg::CutFileNotSet, msg::CutFileMissing,
         msg::CutFileInvalid},
        {ControlId::CalFile, ControlId::RefCalFile, msg::CalFileNotSet, msg::CalFileMissing,
         msg::CalFileInvalid},
    };
    for (const FileCheck& check : files) {
        const std::string path = trim(port_.controlText(check.field));
        MessageId failure = 0;
        if (path.empty())
            failure = check.empty;
        else if (const PathKind kind = probePath(path); kind == PathKind::Missing)
            failure = check.missing;
        else if (kind == PathKind::Directory)
            failure = check.folder;
        if (failure != 0) {
            showError(check.browse, failure);
            return -1;
        }
    }
    const std::string ntbl = trim(port_.controlText(ControlId::NtblPath));
    MessageId failure = 0;
    if (ntbl.empty())
        failure = msg::NtblNotSet;
    else if (const PathKind kind = probePath(ntbl); kind == PathKind::Missing)
        failure = msg::NtblMissing;
    else if (kind == PathKind::File)
        failure = msg::NtblNotFolder;
    else if (probePath(ntbl + "/COND") == PathKind::Missing)
        failure = msg::NtblNoCond;
    if (failure != 0) {
        showError(ControlId::RefNTBL, failure);
        return -1;
    }
    return 0;
}

int CVorlixDlg::readCalculationFile() {
    resetCalcTable(calcTable_);
    const std::string path = trim(port_.controlText(ControlId::CalFile));
    CalcReadOutcome outcome{-1, 0};
    if (std::unique_ptr<FileLineSource> source = FileLineSource::open(path))
        outcome = readCalculationLines(*source, calcTable_);
    if (outcome.result == -1) {
        showError(ControlId::RefCalFile, msg::CalFileCannotOpen);
    } else if (outcome.result == -2) {
        showError(ControlId::OpenCalFile, msg::CalFileInvalidContent,
                  outcome.line != 0 ? path : std::string{}, outcome.line);
    }
    return outcome.result;
}

int CVorlixDlg::registerConditionFile() {
    const std::string ntbl = trim(port_.controlText(ControlId::NtblPath));
    const std::string cutFile = trim(port_.controlText(ControlId::CutFile));
    const RegistrationOutcome outcome =
        registerConditions(ntbl, cutFile, calcTable_, [this](const std::string& fileName) {
            const BoxAnswer answer = port_.messageBox({BoxKind::Question,
                                                       msg::OverwriteQuestion,
                                                       text(msg::QuestionCaption),
                                                       formatOverwriteQuestion(language_, fileName),
                                                       {},
                                                       0});
            return answer != BoxAnswer::No;
        });
    resetCalcTable(calcTable_);
    if (outcome.result == registration::Registered) lastCondFilePath_ = outcome.conditionFilePath;

    struct Report {
        MessageId id;
        ControlId focus;
    };
    Report report{0, ControlId::OpenCutFile};
    switch (outcome.result) {
    case registration::CutFileUnreadable: report = {msg::CutFileCannotOpen, ControlId::RefCutFile}; break;
    case registration::ToolTypeInvalid: report = {msg::ToolTypeInvalid, ControlId::OpenCutFile}; break;
    case registration::CondFileUnwritable: report = {msg::CondFileCannotOpen, ControlId::RefNTBL}; break;
    case registration::NoWorkMaterial: report = {msg::WorkMatInvalid, ControlId::OpenCutFile}; break;
    case registration::NoCuttingRow: report = {msg::CuttingRowsInvalid, ControlId::OpenCutFile}; break;
    default: break;
    }
    if (report.id != 0)
        showError(report.focus, report.id, outcome.line != 0 ? cutFile : std::string{}, outcome.line);
    return outcome.result;
}

void CVorlixDlg::onOpenCutFile() { openInEditor(port_.controlText(ControlId::CutFile)); }
void CVorlixDlg::onOpenCalFile() { openInEditor(port_.controlText(ControlId::CalFile)); }

void CVorlixDlg::onPreviwCndFile() {
    if (!lastCondFilePath_.empty()) openInEditor(lastCondFilePath_);
}

void CVorlixDlg::openInEditor(const std::string& path) {
    if (!isReadableFile(path)) {
        port_.messageBox(
            {BoxKind::Error, msg::CannotOpenFile, text(msg::ErrorCaption), text(msg::CannotOpenFile), {}, 0});
        return;
    }
    if (launcher_ != nullptr) launcher_->launch(path);
}

std::vector<FileFilter> parseFileFilters(std::string_view list) {
    std::vector<std::string_view> elements;
    for (std::size_t bar; (bar = list.find('|')) != std::string_view::npos;) {
        elements.push_back(list.substr(0, bar));
        list.remove_prefix(bar + 1);
    }
    std::vector<FileFilter> filters;
    for (std::size_t i = 0; i + 1 < elements.size(); i += 2) {
        if (elements[i].empty()) break;  // the second bar of "||" ends the list
        FileFilter filter{std::string(elements[i]), {}};
        std::string_view patterns = elements[i + 1];
        // Patterns are ';'-separated; « *.*» carries a blank before the asterisk.
        while (!patterns.empty()) {
            const std::size_t semi = patterns.find(';');
            const std::string pattern = trim(patterns.substr(0, semi));
            patterns = semi == std::string_view::npos ? std::string_view{} : patterns.substr(semi + 1);
            if (pattern.empty()) continue;
            filter.patterns.push_back(pattern == "*.*" ? "*" : pattern);
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

std::string chooserStartFolder(const std::string& fieldText) {
    const std::string path = trim(fieldText);
    if (path.empty()) return {};
    if (probePath(path) == PathKind::Directory) return path;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    return probePath(parent) == PathKind::Directory ? parent : std::string{};
}

}  // namespace vorlix
