// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

namespace vorlix {

// The program's icon in every size it ships, for title bars and the version box.
QIcon applicationIcon();

}  // namespace vorlix
