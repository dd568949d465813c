// SPDX-License-Identifier: MIT
#include "about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "app_icon.h"
#include "dialog_units.h"
#include "qt_text.h"
#include "version.h"

namespace vorlix {
namespace {

// Builds a fixed-size dialog from a table of texts and rectangles chosen by language. The
// constructor sets the font first, makes the units from it, and then passes the table's rectangles
// through those units to place the child widgets. The widgets have the dialog as parent, so Qt
// deletes them with it.
struct Placement {
    int x, y, width, height;
};

struct AboutTemplate {
    QStringList fontFamilies;
    QString caption;
    QString notice;
    Placement window, icon, version, noticeLine, ok;
};

AboutTemplate aboutTemplate(Language language) {
    // Every language but Japanese gets the English table. The five rectangles are matched by
    // position to window, icon, version, noticeLine and ok, so swapping two still compiles.
    if (language == Language::Japanese)
        return {pGothicFamilies(),
                QStringLiteral("Vorlixのﾊﾞｰｼﾞｮﾝ情報"),
                QStringLiteral("加工条件登録ツール"),
                {0, 0, 235, 55},
                {11, 17, 20, 20},
                {40, 15, 119, 8},
                {38, 32, 175, 8},
                {178, 7, 50, 14}};
    return {{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")},
            QStringLiteral("Version information of Vorlix"),
            QStringLiteral("Machining-condition registration tool"),
            {0, 0, 230, 46},
            {11, 14, 20, 20},
            {41, 13, 119, 8},
            {38, 26, 175, 8},
            {175, 6, 48, 12}};
}

}  // namespace

CAboutDlg::CAboutDlg(Language language, QWidget* parent) : QDialog(parent) {
    const AboutTemplate t = aboutTemplate(language);
    // CustomizeWindowHint drops the default title bar hints, leaving those named here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(t.caption);
    // Must come before the units are made, since they are taken from font().
    setFont(templateFont(t.fontFamilies, 9));
    const DialogUnits units(font());
    // Only the window's width and height are used, not its x and y.
    setFixedSize(units.size(t.window.width, t.window.height));

    const auto place = [&units](QWidget* w, const Placement& p) {
        w->setGeometry(units.rect(p.x, p.y, p.width, p.height));
    };
    // An icon control takes the size of its icon, whatever the layout says.
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Icon"));
    // At a device pixel ratio of 2, the 32 by 32 icon can carry 64 by 64 pixels.
    icon->setPixmap(applicationIcon().pixmap(QSize(32, 32), devicePixelRatioF()));
    icon->setGeometry(QRect(units.rect(t.icon.x, t.icon.y, 0, 0).topLeft(), QSize(32, 32)));

    auto* version = new QLabel(QStringLiteral("Vorlix Version ") + toQString(kVersionShort), this);
    version->setObjectName(QStringLiteral("Version"));
    // Keeps QLabel from detecting markup in the text.
    version->setTextFormat(Qt::PlainText);
    place(version, t.version);

    auto* notice = new QLabel(t.notice, this);
    notice->setObjectName(QStringLiteral("Notice"));
    notice->setTextFormat(Qt::PlainText);
    place(notice, t.noticeLine);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    place(ok, t.ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace vorlix
