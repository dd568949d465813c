// SPDX-License-Identifier: MIT
#include "history/history_record.h"

#include <string>

#include <gtest/gtest.h>

namespace vorlix {
namespace {

// A linked version with a 64-bit checksum and neither SHA-256 nor seal. The tests below change
// single fields of it to reach the other forms of a record.
HistoryRecord sample() {
    HistoryRecord r;
    r.destination = "/ntbl/COND/STANDARD/ball/ball_s50c.csv";
    r.timeNs = 1798156800123456789;
    r.size = 4096;
    // The leading zeros show that the sum is written with all 16 digits; a shorter one is refused
    // when read.
    r.checksum = 0x00ab00cd00ef0012ULL;
    r.cuttingFile = "/home/a/ボール s50c.csv";
    r.calculationFile = "/home/a/calc.csv";
    r.linked = true;
    return r;
}

TEST(HistoryRecord, FormatsExactBytes) {
    // Records stay on disk between runs, so the keys, their order and the final newline are fixed
    // to the byte. The path with spaces and non-ASCII characters is written as it is, without
    // escapes.
    EXPECT_EQ(
        "vorlix-history 1\n"
        "destination=/ntbl/COND/STANDARD/ball/ball_s50c.csv\n"
        "time=1798156800123456789\n"
        "size=4096\n"
        "checksum64=00ab00cd00ef0012\n"
        "cutting=/home/a/ボール s50c.csv\n"
        "calculation=/home/a/calc.csv\n"
        "kept=link\n",
        formatHistoryRecord(sample()));
}

TEST(HistoryRecord, AnyPathSurvivesTheRoundTrip) {
    // A raw newline would split the line, and a backslash followed by n must not come back as a
    // newline, so the backslash needs an escape too. The path with the NUL is given its length of
    // 4, as a plain literal would end at "/a". In the last one, only the first equals sign of the
    // line may separate key and value.
    const std::string paths[] = {"/a\nb", "/a\\nb", "/a\rb\\", std::string("/a\0b", 4), "/a=b"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        HistoryRecord r = sample();
        r.destination = path;
        r.cuttingFile = path + "\n";
        r.linked = false;
        const auto back = parseHistoryRecord(formatHistoryRecord(r));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(r.destination, back->destination);
        EXPECT_EQ(r.cuttingFile, back->cuttingFile);
        EXPECT_EQ(r.calculationFile, back->calculationFile);
        EXPECT_EQ(r.timeNs, back->timeNs);
        EXPECT_EQ(r.size, back->size);
        EXPECT_EQ(r.checksum, back->checksum);
        EXPECT_FALSE(back->linked);
    }
}

TEST(HistoryRecord, ARecordOfNowCarriesItsSha256) {
    HistoryRecord r = sample();
    r.sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string text = formatHistoryRecord(r);
    // The newline in front makes sure that the key begins a line and is not found inside another
    // value.
    EXPECT_NE(text.find("\nsha256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"),
              std::string::npos);
    // The sample's 64-bit checksum is still set, but a record carries one sum only and the SHA-256
    // goes first.
    EXPECT_EQ(text.find("checksum64="), std::string::npos);
    const auto back = parseHistoryRecord(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->sha256, r.sha256);
}

TEST(HistoryRecord, ASealedRecordCarriesItsSealInsteadOfASum) {
    HistoryRecord r = sample();
    r.linked = false;
    // The negative middle part shows that a sign survives both writing and reading.
    r.seal = VersionSeal{1234567, -5, 1798156800987654321};
    const std::string text = formatHistoryRecord(r);
    EXPECT_NE(text.find("\nsealed=1234567:-5:1798156800987654321\n"), std::string::npos);
    EXPECT_EQ(text.find("checksum64="), std::string::npos);
    const auto back = parseHistoryRecord(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->seal, r.seal);
    EXPECT_TRUE(back->sha256.empty());
    // Once summed, the sum stands alone.
    r.sha256 = std::string(64, 'a');
    // The seal is still set in the record; the SHA-256 alone decides that it is no longer written.
    EXPECT_EQ(formatHistoryRecord(r).find("sealed="), std::string::npos);
}

TEST(HistoryRecord, DamagedRecordsAreRefused) {
    const std::string good = formatHistoryRecord(sample());
    // Each text that is looked for must occur in the good record: otherwise find gives npos and
    // replace throws, so a misspelt case cannot pass as a damaged one.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Each case differs from the good record in one respect. "cut short" lacks just the final
    // newline, "size not a number" has the letter O in place of the zero, and "short checksum" has
    // 14 digits instead of 16. Sums and seals exclude each other, so a record with two of them is
    // refused even if each is well formed.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 1)},
        {"line missing", replaced("size=4096\n", "")},
        {"line doubled", good + "size=4096\n"},
        {"unknown key", good + "colour=red\n"},
        {"size not a number", replaced("size=4096", "size=4O96")},
        {"negative size", replaced("size=4096", "size=-1")},
        {"short checksum", replaced("00ab00cd00ef0012", "ab00cd00ef0012")},
        {"bad escape", replaced("calc.csv", "calc\\t.csv")},
        {"other version", replaced("vorlix-history 1", "vorlix-history 2")},
        {"no destination", replaced("destination=/ntbl/COND/STANDARD/ball/ball_s50c.csv", "destination=")},
        {"kept unknown", replaced("kept=link", "kept=both")},
        {"two sums", replaced("checksum64=00ab00cd00ef0012\n",
                              "checksum64=00ab00cd00ef0012\nsha256=" + std::string(64, 'a') + "\n")},
        {"short sha256", replaced("checksum64=00ab00cd00ef0012", "sha256=" + std::string(63, 'a'))},
        {"seal and sum",
         replaced("checksum64=00ab00cd00ef0012\n", "checksum64=00ab00cd00ef0012\nsealed=1:2:3\n")},
        {"seal cut short", replaced("checksum64=00ab00cd00ef0012", "sealed=1:2")},
        {"seal too long", replaced("checksum64=00ab00cd00ef0012", "sealed=1:2:3:4")},
        {"seal not numbers", replaced("checksum64=00ab00cd00ef0012", "sealed=1:x:3")},
        {"seal empty part", replaced("checksum64=00ab00cd00ef0012", "sealed=1::3")},
        {"sha256 not hexadecimal",
         replaced("checksum64=00ab00cd00ef0012", "sha256=" + std::string(63, 'a') + "G")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A damaged record gives no value at all, never one filled in part.
        EXPECT_FALSE(parseHistoryRecord(c.text).has_value());
    }
}

}  // namespace
}  // namespace vorlix
