// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "catalogue/progress_texts.h"

namespace vorlix::testing {
namespace {

// Checks the label and the cancel caption shown while a cutting-condition file is read, in both
// languages.
TEST(ProgressTexts, BytesReadOutOfTheSizeInMegabytes) {
    struct Case {
        Language lang;
        std::uint64_t read, size;
        std::string text;
    };
    // A megabyte is 1000000 bytes here, and the value is cut to one decimal, not rounded: 999999
    // bytes give 0.9, and 98765432 give 98.7. A size of 0 leaves out the total.
    const Case cases[] = {
        {Language::Japanese, 0, 0, "切削条件ファイルを読み込んでいます: 0.0 MB"},
        {Language::Japanese, 1234567, 98765432, "切削条件ファイルを読み込んでいます: 1.2 / 98.7 MB"},
        {Language::English, 999999, 1000000, "Reading the cutting-condition file: 0.9 of 1.0 MB"},
        {Language::English, 250000000000, 0, "Reading the cutting-condition file: 250000.0 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(progressLabel(c.lang, c.read, c.size), c.text);
    }
    EXPECT_EQ(progressCancelCaption(Language::Japanese), "キャンセル");
    EXPECT_EQ(progressCancelCaption(Language::English), "Cancel");
}

}  // namespace
}  // namespace vorlix::testing
