// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include "catalogue/catalogue.h"

namespace vorlix {

// The version box, laid out for the active language. Its texts belong to its
// layout, not to the message catalogue.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(Language language, QWidget* parent = nullptr);
};

}  // namespace vorlix
