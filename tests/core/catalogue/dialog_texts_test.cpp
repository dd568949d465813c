// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/dialog_texts.h"
#include "scoped_env.h"

namespace vorlix::testing {
namespace {

// Checks the dialog texts in two ways: every listed text is built in both languages and sorted by
// this byte test, then a few are compared word for word with fixed numbers and a fixed time. A
// Japanese text must hold at least one byte outside ASCII and an English one none, which catches a
// text returned for the wrong language. The exact comparisons depend on the time zone, so that
// test sets UTC before it formats a time and puts the old zone back at its end.
bool ascii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Every new text exists in both sets: Japanese under -L:JPN, real English
// otherwise (never the two quotation marks of the catalogue's English set).
TEST(DialogTexts, EachTextIsJapaneseOrRealEnglish) {
    // Each lambda fixes the other arguments, so functions with different parameters can share one
    // list that varies only the language. A new text is covered only once it has an entry here.
    const std::vector<std::function<std::string(Language)>> texts = {
        [](Language l) { return destinationLine(l, "/n/x.csv"); },
        [](Language l) { return cannotBeUndoneLine(l, UndoBlocker::TooLarge); },
        [](Language l) { return cannotBeUndoneLine(l, UndoBlocker::Unreadable); },
        [](Language l) { return cannotBeUndoneLine(l, UndoBlocker::HistoryUnusable); },
        [](Language l) { return writtenLine(l, WrittenAs::Created, 0, "/n/x.csv"); },
        [](Language l) { return writtenLine(l, WrittenAs::ReplacedAndKept, 2, "/n/x.csv"); },
        [](Language l) { return writtenLine(l, WrittenAs::ReplacedNotKept, 0, "/n/x.csv"); },
        [](Language l) { return writtenLine(l, WrittenAs::Replaced, 0, "/n/x.csv"); },
        [](Language l) { return writtenCountsLine(l, 1, 2); },
        [](Language l) { return std::string(programsTriedHeading(l)); },
        [](Language l) { return programTriedLine(l, "gedit", LaunchEnd::NotStarted, 0, ""); },
        [](Language l) { return programTriedLine(l, "gedit", LaunchEnd::ExitStatus, 1, ""); },
        [](Language l) { return programTriedLine(l, "gedit", LaunchEnd::Signal, 9, ""); },
        [](Language l) { return std::string(stoppedText(l)); },
        [](Language l) { return writingLabel(l, 0); },
        [](Language l) { return redoItemText(l, 0); },
        [](Language l) { return versionLine(l, 0, 1); },
        [](Language l) { return condHintLine(l, "/n"); },
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The entries have no names; the index in the trace is the place in the list above,
        // counted from 0.
        SCOPED_TRACE(i);
        const std::string ja = texts[i](Language::Japanese);
        const std::string en = texts[i](Language::English);
        EXPECT_FALSE(ascii(ja)) << ja;
        EXPECT_TRUE(ascii(en)) << en;
        EXPECT_EQ(en.find("\"\""), std::string::npos) << en;
        // More than six bytes are asked for, so a stub or a lone quoted blank does not pass as a
        // text.
        EXPECT_GT(en.size(), 6u) << en;
    }
}

TEST(DialogTexts, NumbersAndTimesAsTheUserReadsThem) {
    struct Rezone {
        ~Rezone() { ::tzset(); }
    };
    // Members are destroyed in reverse order: tz gives the variable its old value first, then
    // Rezone calls tzset, which reads it. Swapping the two members would leave the C library on
    // UTC for later tests.
    struct Utc {
        Rezone rezone;  // destroyed after tz: the zone the other tests had comes back
        ScopedEnv tz{"TZ", "UTC"};
        // The body runs after tz has set the variable; without this call a zone the library read
        // earlier could still be in use.
        Utc() { ::tzset(); }
    } const utc;
    // 2027-01-03 22:37:17 UTC
    const std::int64_t at = std::int64_t{1799015837} * 1000000000 + 999999999;
    EXPECT_EQ(localTimeText(at, false), "22:37:17");
    EXPECT_EQ(localTimeText(at, true), "2027-01-03 22:37:17");
    EXPECT_EQ(undoItemText(Language::Japanese, at), "直前の登録を元に戻す(&U) (22:37:17 の版)");
    EXPECT_EQ(undoItemText(Language::English, at), "&Undo the last registration (version of 22:37:17)");
    // A count of one takes the singular in English, here and in the section and record counts
    // below.
    EXPECT_EQ(versionLine(Language::English, at, 1), "Version put back: 2027-01-03 22:37:17 (1 byte)");
    EXPECT_EQ(writtenCountsLine(Language::English, 1, 1), "Written: 1 section, 1 record");
    EXPECT_EQ(writtenCountsLine(Language::Japanese, 12, 44), "書き込み: 12 セクション、44 レコード");
    EXPECT_EQ(writtenLine(Language::English, WrittenAs::ReplacedAndKept, 1, "/n/x.csv"),
              "Replaced (kept as version 1): /n/x.csv");
    // A megabyte is 1,000,000 bytes here: 312449999 gives 312.449999, shown as 312.4, where units
    // of 1,048,576 would give about 298.0.
    EXPECT_EQ(writingLabel(Language::English, 312449999), "Writing the condition file: 312.4 MB");
}

}  // namespace
}  // namespace vorlix::testing
