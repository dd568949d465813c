// SPDX-License-Identifier: MIT
#include <QLabel>
#include <QPushButton>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "about_dlg.h"
#include "qt_text.h"

namespace vorlix::testing {
namespace {

struct AboutCase {
    const char* name;
    Language language;
    const char* caption;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AboutCase.
void PrintTo(const AboutCase& c, std::ostream* os) { *os << c.name; }

class AboutBox : public ::testing::TestWithParam<AboutCase> {};

TEST_P(AboutBox, UsesTheTemplateOfItsLanguage) {
    const AboutCase& c = GetParam();
    CAboutDlg box(c.language);
    // The caption is compared byte for byte as UTF-8, so half-width and full-width katakana count
    // as different.
    EXPECT_EQ(toUtf8(box.windowTitle()), c.caption);
    // findChild() matches the object name, so renaming the widget in the dialog breaks this
    // lookup; the ASSERT then stops the test before the null pointer is used.
    auto* version = box.findChild<QLabel*>(QStringLiteral("Version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(toUtf8(version->text()), "Vorlix Version 1.0");
    auto* icon = box.findChild<QLabel*>(QStringLiteral("Icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(32, 32));
    EXPECT_FALSE(icon->pixmap().isNull());
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("OK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    // Equal minimum and maximum sizes mean the box cannot be resized.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
}

// Row names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Languages, AboutBox,
                         ::testing::Values(AboutCase{"Japanese", Language::Japanese, "Vorlixのﾊﾞｰｼﾞｮﾝ情報"},
                                           AboutCase{"English", Language::English,
                                                     "Version information of Vorlix"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vorlix::testing
