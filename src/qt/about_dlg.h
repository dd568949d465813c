// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include "catalogue/catalogue.h"

namespace vorlix {

// The version box, laid out by the template of the active language. Its texts
// belong to the templates, not to the message catalogue.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(Language language, QWidget* parent = nullptr);
};

}  // namespace vorlix
