// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "catalogue/system_error_texts.h"

namespace vorlix::testing {
namespace {

// A Japanese user is told what the system refused in Japanese; an error the
// table does not name still says its number and the system's own words.
TEST(SystemErrorTexts, SayTheSystemsRefusalInTheUsersLanguage) {
    struct Case {
        Language lang;
        int error;
        std::string text;
    };
    const Case cases[] = {
        {Language::Japanese, ENOSPC, "ディスクの空き容量が足りません"},
        {Language::Japanese, EACCES, "アクセス権がありません"},
        {Language::Japanese, EROFS, "読み取り専用のファイルシステムです"},
        {Language::Japanese, ECHILD,
         "システムエラー " + std::to_string(ECHILD) + " (" + std::strerror(ECHILD) + ")"},
        {Language::English, ENOSPC, std::strerror(ENOSPC)},
        {Language::English, ECHILD, std::strerror(ECHILD)},
        {Language::Japanese, 0, ""},
        {Language::English, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(systemErrorText(c.lang, c.error), c.text);
    }
}

}  // namespace
}  // namespace vorlix::testing
