// SPDX-License-Identifier: MIT
#include "qt_window_port.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTreeView>
#include <algorithm>
#include <stdexcept>

#include "about_dlg.h"
#include "dialog_units.h"
#include "main_dialog.h"
#include "qt_text.h"

namespace vorlix {

QtWindowPort::QtWindowPort(MainDialog& window, Language language) : window_(window), language_(language) {}

QWidget& QtWindowPort::widget(ControlId id) const {
    QWidget* w = window_.control(id);
    if (w == nullptr)
        throw std::invalid_argument("the main dialog has no control " + std::to_string(static_cast<int>(id)));
    return *w;
}

std::string QtWindowPort::controlText(ControlId id) const {
    QWidget& w = widget(id);
    if (auto* edit = qobject_cast<QLineEdit*>(&w)) return toUtf8(edit->text());
    if (auto* button = qobject_cast<QAbstractButton*>(&w)) return toUtf8(button->text());
    if (auto* label = qobject_cast<QLabel*>(&w)) return toUtf8(label->text());
    return {};
}

void QtWindowPort::setControlText(ControlId id, std::string_view text) {
    QWidget& w = widget(id);
    const QString value = toQString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(&w)) {
        edit->setText(value);
        // A long path shows from its start, where the folder names are.
        edit->setCursorPosition(0);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&w)) {
        button->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(&w)) {
        label->setText(value);
    }
}

void QtWindowPort::enableControl(ControlId id, bool enabled) { widget(id).setEnabled(enabled); }

bool QtWindowPort::isControlEnabled(ControlId id) const {
    // The control's own state, as set: not whether a modal box blocks the window.
    return widget(id).isEnabledTo(&window_);
}

void QtWindowPort::setFocus(ControlId id) { widget(id).setFocus(Qt::OtherFocusReason); }

void QtWindowPort::setTitle(std::string_view title) { window_.setWindowTitle(toQString(title)); }

void QtWindowPort::setControlDescription(ControlId id, std::string_view text) {
    widget(id).setAccessibleDescription(toQString(text));
}

void QtWindowPort::addVersionMenuItem(std::string_view text) { window_.addVersionMenuItem(toQString(text)); }

void QtWindowPort::setUndoMenuItem(std::string_view text, bool enabled) {
    window_.setUndoMenuItem(toQString(text), enabled);
}

void QtWindowPort::setRedoMenuItem(std::string_view text, bool enabled) {
    window_.setRedoMenuItem(toQString(text), enabled);
}

void QtWindowPort::showVersionBox() {
    CAboutDlg box(language_, &window_);
    box.exec();
}

BoxAnswer QtWindowPort::messageBox(const MessageBoxRequest& request) {
    QMessageBox box(&window_);
    // A box is a window of its own: it takes the dialog's face only when told.
    box.setFont(window_.font());
    box.setWindowTitle(toQString(request.caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(toQString(request.text));
    if (!request.informativeText.empty()) {
        box.setInformativeText(toQString(request.informativeText));
        // A path or a line of a file is text, whatever tags it holds.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    if (!request.detailedText.empty()) box.setDetailedText(toQString(request.detailedText));
    switch (request.kind) {
    case BoxKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::Information:
        box.setIcon(request.warningIcon ? QMessageBox::Warning : QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::Question:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    }
    box.exec();
    if (request.kind != BoxKind::Question) return BoxAnswer::Ok;
    // Escape and the close box give No; only No declines.
    return box.clickedButton() == box.button(QMessageBox::Yes) ? BoxAnswer::Yes : BoxAnswer::No;
}

void QtWindowPort::applicationNotice(std::string_view text) { showApplicationNotice(toQString(text)); }

std::optional<std::string> QtWindowPort::chooseFile(const FileChooserRequest& request) {
    OpenFileDialog dialog(&window_, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return toUtf8(dialog.selectedFiles().constFirst());
}

std::optional<std::string> QtWindowPort::chooseFolder(const FolderChooserRequest& request) {
    FolderDialog dialog(&window_, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return toUtf8(dialog.selectedFiles().constFirst());
}

namespace {

// The least width of a box whose title bar is to show `caption`.
int noticeMinimumWidth(const QString& caption) {
    // The window manager draws the caption in its own font, usually a bold
    // one of about the application's size, between the window's icon and its
    // minimise, maximise and close buttons: squares as high as the title bar,
    // about one and a half lines of text, with some room around them.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int line = metrics.height();
    return metrics.horizontalAdvance(caption) + 4 * (line * 3 / 2) + 2 * line;
}

}  // namespace

void showApplicationNotice(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setFont(templateFont(pGothicFamilies(), 9));
    box.setTextFormat(Qt::PlainText);
    // The box takes the width of its layout when shown (a short text gives a
    // box too narrow for its title bar): widen the layout, after the last
    // setter that rebuilds it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(noticeMinimumWidth(box.windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

QStringList qtNameFilters(const std::vector<FileFilter>& filters) {
    QStringList list;
    for (const FileFilter& filter : filters) {
        QStringList patterns;
        for (const std::string& pattern : filter.patterns) patterns << toQString(pattern);
        list << QStringLiteral("%1 (%2)").arg(toQString(filter.description), patterns.join(u' '));
    }
    return list;
}

namespace {

// The face of the dialog it belongs to, and wide enough that the size, type
// and date columns show their titles and values whole ("2…ト" otherwise).
void fitToColumns(QFileDialog& dialog, const QWidget* parent) {
    if (parent != nullptr) dialog.setFont(parent->font());
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr) return;
    QHeaderView* header = view->header();
    const QFontMetrics metrics(view->font());
    const int pad = 3 * metrics.averageCharWidth();
    const QString samples[] = {
        QString(40, u'x'),  // a long file name
        QStringLiteral("1,023.99 KiB"),
        QStringLiteral("csv File Folder ファイル"),
        QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat),
    };
    int total = 0;
    for (int i = 0; i < header->count(); ++i) {
        const int sample =
            i < static_cast<int>(std::size(samples)) ? metrics.horizontalAdvance(samples[i]) : 0;
        header->resizeSection(i, std::max(header->sectionSizeHint(i), sample + pad));
        total += header->sectionSize(i);
    }
    // The side bar of places beside the view, and the frames.
    const int width = total + 16 * metrics.averageCharWidth() + 8 * pad;
    dialog.resize(std::max(dialog.sizeHint().width(), width),
                  std::max(dialog.sizeHint().height(), 26 * metrics.height()));
}

}  // namespace

OpenFileDialog::OpenFileDialog(QWidget* parent, const FileChooserRequest& request) : QFileDialog(parent) {
    // Qt's own dialog everywhere: the same filters, texts and behaviour on every desktop.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::AnyFile);
    if (!request.filters.empty()) setNameFilters(qtNameFilters(request.filters));
    if (!request.startFolder.empty()) setDirectory(toQString(request.startFolder));
    fitToColumns(*this, parent);
}

FolderDialog::FolderDialog(QWidget* parent, const FolderChooserRequest& request)
    : QFileDialog(parent), acceptFolder_(request.accept) {
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ShowDirsOnly);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::Directory);
    setWindowTitle(toQString(request.title));
    if (!request.preselected.empty()) setDirectory(toQString(request.preselected));
    fitToColumns(*this, parent);
}

void FolderDialog::accept() {
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty() && acceptFolder_ && !acceptFolder_(toUtf8(chosen.constFirst()))) return;
    QFileDialog::accept();
}

}  // namespace vorlix
