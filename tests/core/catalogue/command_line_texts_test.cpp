// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/command_line_texts.h"

namespace vorlix {
namespace {

// Checks the texts the command line prints against the catalogue they come from. One test walks
// the whole id range and compares commandLineMessage with lookupText in both languages, using this
// helper to see that an English text standing in for a quoted blank keeps the line breaks and %s
// places of the Japanese one. The other pins exact words for a few messages, the overwrite
// question and the batch summary.
std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Every message of the catalogue, as the command line prints it: in Japanese
// the catalogue's text byte for byte; in English the catalogue's where it is
// real, and else a real English text of as many lines and placeholders. The
// window's English set keeps its "".
TEST(CommandLineTexts, EveryMessageReadsInBothLanguages) {
    std::size_t replaced = 0;
    // The counter is an int so that the loop can end: a 16-bit one would wrap from 0xFFFF to 0 and
    // never fail the test.
    for (int n = 0; n <= 0xFFFF; ++n) {
        const auto id = static_cast<MessageId>(n);
        if (!hasText(id)) continue;
        SCOPED_TRACE(n);
        const std::string_view japanese = lookupText(Language::Japanese, id);
        EXPECT_EQ(commandLineMessage(Language::Japanese, id), japanese);
        const std::string_view catalogue = lookupText(Language::English, id);
        const std::string_view english = commandLineMessage(Language::English, id);
        // The blank is a text of two quotation marks, not an empty string, so testing for
        // emptiness would miss it.
        if (catalogue != "\"\"") {
            EXPECT_EQ(english, catalogue);
            continue;
        }
        ++replaced;
        EXPECT_NE(english, "\"\"");
        EXPECT_GT(english.size(), 2u);
        // Holds whether char is signed or not: a byte of 0x80 or more is either negative and fails
        // the lower bound, or fails the upper one.
        EXPECT_TRUE(std::all_of(english.begin(), english.end(),
                                [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }));
        EXPECT_EQ(count(english, "\n"), count(japanese, "\n"));
        EXPECT_EQ(count(english, "%s"), count(japanese, "%s"));
    }
    // The ranges add up as 8 + 4 + 20 + 2 + 1 = 35; giving one of these ids a real catalogue text
    // lowers the count and fails here.
    EXPECT_EQ(replaced,
              35u);  // every "" of the English set: 1101-1108, 1201-1204, 2000-2019, 2101, 2102, 2201
}

TEST(CommandLineTexts, ExactWordsAScriptOrACronMailReads) {
    struct Case {
        Language lang;
        MessageId id;
        std::string text;
    };
    const Case cases[] = {
        {Language::English, msg::Registered, "The condition file was registered."},
        {Language::English, msg::ToolTypeInvalid,
         "The registration failed.\nThe TOOL_TYPE of the cutting-condition file is invalid. Check it."},
        {Language::English, msg::CutFileMissing,
         "The cutting-condition file given does not exist.\nGive an existing file."},
        {Language::Japanese, msg::Registered, "加工条件ファイルを登録しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(commandLineMessage(c.lang, c.id), c.text);
    }
    EXPECT_EQ(formatCommandLineQuestion(Language::English, msg::OverwriteQuestion, "a.csv"),
              "The destination folder already holds the file \"a.csv\".\nReplace the present file?");
    // The Japanese question is compared with the catalogue's own formatter, so the two cannot
    // drift apart.
    EXPECT_EQ(formatCommandLineQuestion(Language::Japanese, msg::OverwriteQuestion, "a.csv"),
              formatOverwriteQuestion(Language::Japanese, "a.csv"));
    EXPECT_EQ(batchSummaryText(Language::English, 2, 1, 0), "2 registered, 1 kept, 0 failed");
    EXPECT_EQ(batchSummaryText(Language::Japanese, 2, 1, 0), "登録 2 件、置き換えず残した 1 件、失敗 0 件");
}

}  // namespace
}  // namespace vorlix
