// SPDX-License-Identifier: MIT
#include "catalogue/note_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlix {
namespace {

// Checks the sentences made from the notes of a file read: noteTemplate gives a pattern with
// places in braces, and noteText fills them from a note. The loop counts from 0 to MoreNotes, so
// it covers all kinds just as long as MoreNotes is the last one and the numbering has no gaps.
TEST(NoteTexts, EveryKindHasRealTextInBothSets) {
    for (int k = 0; k <= static_cast<int>(NoteKind::MoreNotes); ++k) {
        SCOPED_TRACE(k);
        const auto kind = static_cast<NoteKind>(k);
        const std::string_view japanese = noteTemplate(Language::Japanese, kind);
        const std::string_view english = noteTemplate(Language::English, kind);
        EXPECT_FALSE(japanese.empty());
        EXPECT_GT(english.size(), 2u);  // real words, not the catalogue's ""
        EXPECT_NE(japanese, english);
        // Only the four places are braces.
        ReadingNote note{NoteFile::Calculation, 1, kind, 2, 3, 4, "t"};
        // A brace left in the finished sentence means a place that was not filled; the note's own
        // text is "t", so no brace can come from there.
        for (const Language lang : {Language::Japanese, Language::English})
            EXPECT_EQ(noteText(lang, note).find_first_of("{}"), std::string::npos);
    }
}

TEST(NoteTexts, PlacesAreFilled) {
    // The numbers after the kind fill different places: the 3 is the row that carries the label.
    const ReadingNote note{NoteFile::Calculation, 5, NoteKind::CalcLabelOfOtherRow, 1, 3, 1, "spindl"};
    EXPECT_EQ(noteText(Language::English, note),
              "row 3 is labelled «spindl», the name of row 1: the rows may be shifted");
    EXPECT_EQ(noteText(Language::Japanese, note),
              "3 行目のラベル «spindl» は 1 行目の名前です。行がずれていませんか");
    // For this kind the third number is the count, and the other places are not used.
    const ReadingNote more{NoteFile::Calculation, 0, NoteKind::MoreNotes, 0, 0, 812, {}};
    EXPECT_EQ(noteText(Language::English, more), "and 812 more");
}

TEST(NoteTexts, TextConcernedComesOutAsValidUtf8) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"S50C", "S50C"},
        {"\xE7\x82\xAD", "\xE7\x82\xAD"},     // a whole UTF-8 character stays
        {std::string("a\0b", 3), "a\\x00b"},  // NUL
        {"\x1B[2J", "\\x1b[2J"},              // a terminal escape
        {"\x82\x50", "\xEF\xBC\x91"},         // Shift-JIS １, shown decoded
        {"\x83\x58\x83\x65\x83\x93\x83\x8C\x83\x58",
         "\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xB3\xE3\x83\xAC\xE3\x82\xB9"},  // ステンレス
        {"\x83\x58\xFF", "\\x83X\\xff"},                                   // no Shift-JIS either: bytes
        {"\xC2\x9B"
         "2J",
         "\\u{009B}2J"},  // C1 CSI in UTF-8, which a terminal obeys
        {"a\xC2\x9D"
         "0;x",
         "a\\u{009D}0;x"},  // C1 OSC
        {"\xE2\x80\xAE"
         "abc",
         "\\u{202E}abc"},  // right-to-left override
        {"a\xE2\x80\x8B"
         "b",
         "a\\u{200B}b"},  // zero-width space
        {"a\xE2\x80\xA8"
         "b",
         "a\\u{2028}b"},                      // line separator
        {"a\x7F", "a\\x7f"},                  // DEL
        {"\xE7\x82", "\\xe7\\x82"},           // a character cut by the excerpt
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // a surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const ReadingNote note{NoteFile::CuttingCondition, 1, NoteKind::CutNameDropped, 2, 0, 0, c.text};
        EXPECT_EQ(noteText(Language::English, note),
                  "the work-material name «" + c.shown +
                      "» holds a character other than printable ASCII, or a quote, and is not used");
    }
}

}  // namespace
}  // namespace vorlix
