// SPDX-License-Identifier: MIT
#include "main_dialog.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <string>
#include <vector>

#include "app_icon.h"
#include "dialog_units.h"
#include "qt_text.h"

namespace vorlix {
namespace {

enum class Kind { Label, Edit, Button, DefaultButton };

struct ControlTemplate {
    ControlId id;
    Kind kind;
    const char* name;  // the control's text in the layout, kept as the object's name
    int x, y, width, height;
};

// The order of the table is the tab order.
constexpr ControlTemplate kTemplate[] = {
    {ControlId::CutFileLabel, Kind::Label, "CutFile", 5, 9, 60, 11},
    {ControlId::CutFile, Kind::Edit, "CutFileEdit", 68, 6, 280, 14},
    {ControlId::RefCutFile, Kind::Button, "RefCutFile", 350, 6, 40, 14},
    {ControlId::OpenCutFile, Kind::Button, "OpenCutFile", 390, 6, 40, 14},
    {ControlId::CalFileLabel, Kind::Label, "CalFile", 5, 28, 60, 11},
    {ControlId::CalFile, Kind::Edit, "CalFileEdit", 68, 25, 280, 14},
    {ControlId::RefCalFile, Kind::Button, "RefCalFile", 350, 25, 40, 14},
    {ControlId::OpenCalFile, Kind::Button, "OpenCalFile", 390, 25, 40, 14},
    {ControlId::NtblLabel, Kind::Label, "NTBL path", 5, 46, 60, 11},
    {ControlId::NtblPath, Kind::Edit, "NtblPathEdit", 68, 44, 280, 14},
    {ControlId::RefNTBL, Kind::Button, "RefNTBL", 350, 44, 40, 14},
    {ControlId::RegCndFile, Kind::DefaultButton, "RegCndFile", 350, 67, 40, 14},
    {ControlId::PreviwCndFile, Kind::Button, "PreviwCndFile", 390, 67, 40, 14},
    {ControlId::Close, Kind::Button, "Close", 4, 67, 40, 14},
};

struct FieldHandlers {
    ControlId label, field;
    void (CVorlixDlg::*killFocus)();
};

constexpr FieldHandlers kFields[] = {
    {ControlId::CutFileLabel, ControlId::CutFile, &CVorlixDlg::onKillFocusCutFile},
    {ControlId::CalFileLabel, ControlId::CalFile, &CVorlixDlg::onKillFocusCalFile},
    {ControlId::NtblLabel, ControlId::NtblPath, &CVorlixDlg::onKillFocusNtblPath},
};

QWidget* createControl(const ControlTemplate& t, QWidget* parent) {
    const QString text = QString::fromLatin1(t.name);
    QWidget* widget = nullptr;
    switch (t.kind) {
    case Kind::Label: {
        auto* label = new QLabel(text, parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        widget = label;
        break;
    }
    case Kind::Edit: widget = new QLineEdit(parent); break;
    case Kind::Button:
    case Kind::DefaultButton: {
        auto* button = new QPushButton(text, parent);
        button->setDefault(t.kind == Kind::DefaultButton);
        widget = button;
        break;
    }
    }
    widget->setObjectName(text);
    return widget;
}

// The local path of each dropped item, empty for one that is no local file
// ("https://...", "file://server/..."); nothing for a drop without URLs.
std::vector<std::string> droppedItems(const QMimeData* mime) {
    std::vector<std::string> items;
    if (mime == nullptr || !mime->hasUrls()) return items;
    for (const QUrl& url : mime->urls())
        items.push_back(url.isLocalFile() && url.host().isEmpty() ? toUtf8(url.toLocalFile())
                                                                  : std::string());
    return items;
}

// The field only names the file: a source that offers nothing but a move
// would take the drop for one and may delete its file.
bool offerUnlessMove(QDropEvent* event) {
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions().testFlag(action)) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}

}  // namespace

MainDialog::MainDialog(QWidget* parent) : QDialog(parent) {
    // A main window, not a transient dialog, so it has its own taskbar entry.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Vorlix"));
    setWindowIcon(applicationIcon());
    setFont(templateFont(pGothicFamilies(), 9));
    const DialogUnits units(font());
    setFixedSize(units.size(435, 84));

    for (std::size_t i = 0; i < std::size(kTemplate); ++i) {
        const ControlTemplate& t = kTemplate[i];
        QWidget* widget = createControl(t, this);
        widget->setGeometry(units.rect(t.x, t.y, t.width, t.height));
        controls_[i] = {t.id, widget};
    }
    for (const FieldHandlers& f : kFields) {
        static_cast<QLabel*>(control(f.label))->setBuddy(control(f.field));
        control(f.field)->installEventFilter(this);
    }
    // Shift+F10 is the menu key of keyboards that have none; the toolkit sends
    // only the Menu key as a context-menu request.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this, &MainDialog::popUpWindowMenu);
    // Close ends the run as Escape and the close box do: nothing is asked.
    connect(static_cast<QPushButton*>(control(ControlId::Close)), &QPushButton::clicked, this,
            &QDialog::reject);
}

MainDialog::~MainDialog() = default;

void MainDialog::reject() {
    if (runner_ && runner_->cancel(true)) return;
    QDialog::reject();
}

QWidget* MainDialog::control(ControlId id) const noexcept {
    for (const auto& [controlId, widget] : controls_)
        if (controlId == id) return widget;
    return nullptr;
}

void MainDialog::attach(CVorlixDlg& dlg) {
    dlg_ = &dlg;
    const std::pair<ControlId, void (CVorlixDlg::*)()> clicks[] = {
        {ControlId::RefCutFile, &CVorlixDlg::onRefCutFile},
        {ControlId::RefCalFile, &CVorlixDlg::onRefCalFile},
        {ControlId::RefNTBL, &CVorlixDlg::onRefNTBL},
        {ControlId::OpenCutFile, &CVorlixDlg::onOpenCutFile},
        {ControlId::OpenCalFile, &CVorlixDlg::onOpenCalFile},
        {ControlId::PreviwCndFile, &CVorlixDlg::onPreviwCndFile},
    };
    for (const auto& [id, handler] : clicks)
        connect(static_cast<QPushButton*>(control(id)), &QPushButton::clicked, this,
                [&dlg, handler = handler] { (dlg.*handler)(); });
    // The command runs on a worker; the dialog shows the outcome when it ends.
    runner_ = std::make_unique<RegistrationRunner>(*this, dlg);
    connect(static_cast<QPushButton*>(control(ControlId::RegCndFile)), &QPushButton::clicked, runner_.get(),
            &RegistrationRunner::start);
    connect(this, &MainDialog::systemCommand, this, [&dlg](unsigned id) { dlg.onSysCommand(id); });
}

void MainDialog::addVersionMenuItem(const QString& text) {
    if (versionAction_ == nullptr) {
        versionAction_ = new QAction(this);
        versionAction_->setShortcut(QKeySequence::HelpContents);
        versionAction_->setShortcutContext(Qt::WindowShortcut);
        connect(versionAction_, &QAction::triggered, this, [this] { emit systemCommand(kVersionCommand); });
        addAction(versionAction_);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    versionAction_->setText(text);
}

void MainDialog::setUndoMenuItem(const QString& text, bool enabled) {
    if (undoAction_ == nullptr) {
        undoAction_ = new QAction(this);
        connect(undoAction_, &QAction::triggered, this, [this] { emit systemCommand(kUndoCommand); });
        addAction(undoAction_);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    undoAction_->setText(text);
    undoAction_->setEnabled(enabled);
}

void MainDialog::setRedoMenuItem(const QString& text, bool enabled) {
    if (redoAction_ == nullptr) {
        redoAction_ = new QAction(this);
        connect(redoAction_, &QAction::triggered, this, [this] { emit systemCommand(kRedoCommand); });
        addAction(redoAction_);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    redoAction_->setText(text);
    redoAction_->setEnabled(enabled);
}

void MainDialog::popUpWindowMenu() {
    const QWidget* focus = focusWidget();
    const QPoint at = focus != nullptr ? focus->mapTo(this, focus->rect().center()) : rect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
    QApplication::sendEvent(this, &request);
}

bool MainDialog::event(QEvent* event) {
    if (event->type() != QEvent::ContextMenu || contextMenuPolicy() != Qt::ActionsContextMenu ||
        actions().isEmpty())
        return QDialog::event(event);
    const auto* request = static_cast<QContextMenuEvent*>(event);
    QMenu menu(this);
    // A popup is a window of its own: it takes the dialog's face only when told.
    menu.setFont(font());
    menu.addActions(actions());
    if (request->reason() == QContextMenuEvent::Keyboard) menu.setActiveAction(actions().constFirst());
    menu.exec(request->globalPos());
    event->accept();
    return true;
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
    // From the keyboard a field opens the window's menu, as every other control
    // does; the mouse still gets the field's own menu of cut, copy and paste.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        for (const FieldHandlers& f : kFields) {
            if (watched != control(f.field)) continue;
            popUpWindowMenu();
            return true;
        }
    }
    // A context menu popping up over the field is no leaving of the field.
    if (event->type() == QEvent::FocusOut && dlg_ != nullptr &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        for (const FieldHandlers& f : kFields)
            if (watched == control(f.field)) (dlg_->*f.killFocus)();
    }
    if (dlg_ != nullptr && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                            event->type() == QEvent::Drop)) {
        for (const FieldHandlers& f : kFields) {
            if (watched != control(f.field)) continue;
            // The field's own drop would insert text; the dialog decides instead.
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> items = droppedItems(drop->mimeData());
            const bool takes = dlg_->acceptsDrop(f.field, items);
            if (!takes || !offerUnlessMove(drop)) {
                drop->ignore();
                return true;
            }
            if (event->type() == QEvent::Drop && !dlg_->onDrop(f.field, items)) drop->ignore();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace vorlix
