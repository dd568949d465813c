// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace vorlix {

// Dialog units of a font, in which the layout tables measure their controls: a
// horizontal unit is a quarter of the font's average letter width, a vertical
// unit an eighth of its height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;

private:
    int toX(int units) const noexcept;
    int toY(int units) const noexcept;

    int baseWidth_;
    int baseHeight_;
};

// The font of a layout table: `families` in order of preference (fontconfig falls
// back to a metric-compatible face), at `pointSize`.
QFont templateFont(const QStringList& families, int pointSize);

// The Japanese layouts' face, "ＭＳ Ｐゴシック", and its free stand-in.
QStringList pGothicFamilies();

}  // namespace vorlix
