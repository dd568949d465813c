// SPDX-License-Identifier: MIT
#include "app_icon.h"

#include <QString>

namespace vorlix {

// Files five PNG resources under their nominal sizes, letting Qt choose one for each requested
// size.
QIcon applicationIcon() {
    QIcon icon;
    for (int size : {32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vorlix-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace vorlix
