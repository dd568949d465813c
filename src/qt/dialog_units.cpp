// SPDX-License-Identifier: MIT
#include "dialog_units.h"

#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace vorlix {
namespace {

// Rounded a * b / c, halves away from zero.
int mulDiv(int a, int b, int c) noexcept { return (a * b + c / 2) / c; }

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // A total of 338 pixels gives 338 / 26 = 13, twice the average, then (13 + 1) / 2 = 7: 6.5
    // rounds up.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The 52-letter average, rounded to the nearest unit.
    baseWidth_ = (letters / 26 + 1) / 2;
    baseHeight_ = metrics.height();
}

int DialogUnits::toX(int units) const noexcept { return mulDiv(units, baseWidth_, 4); }
int DialogUnits::toY(int units) const noexcept { return mulDiv(units, baseHeight_, 8); }

// Position and extent are rounded separately, so the right edge can miss toX(x + width) by a
// pixel: at base width 6, x = 1 and width = 1 end at 2 + 2 = 4, but toX(2) is 3.
QRect DialogUnits::rect(int x, int y, int width, int height) const {
    return {toX(x), toY(y), toX(width), toY(height)};
}

QSize DialogUnits::size(int width, int height) const { return {toX(width), toY(height)}; }

QFont templateFont(const QStringList& families, int pointSize) {
    QFont font;
    font.setFamilies(families);
    font.setPointSize(pointSize);
    // A default QFont starts from the application's font, whose weight and slant would otherwise
    // carry over.
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

QStringList pGothicFamilies() {
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic")};
}

}  // namespace vorlix
