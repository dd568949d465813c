// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fields/field_splitter.h"
#include "reference_rules.h"
#include "util/ascii.h"

namespace vorlix {
namespace {

// What a line splits into: the fields, or nothing when it is unbalanced.
struct Split {
    // Stays empty when unbalanced is set: both helpers return {{}, true} and drop the fields taken
    // before the open quote, so the defaulted comparison needs no special case.
    std::vector<std::string> fields;
    bool unbalanced = false;
    bool operator==(const Split&) const = default;
};

// The guillemets around each field make empty fields and edge blanks visible in a failure message,
// as in «a»«».
std::ostream& operator<<(std::ostream& os, const Split& s) {
    if (s.unbalanced) return os << "<unbalanced>";
    os << "[";
    for (const auto& f : s.fields) os << "«" << f << "»";
    return os << "]";
}

// Drives the splitter to its end. A step that is neither Field nor Unbalanced adds nothing, and
// the one string is refilled by next, so push_back has to copy it.
Split split(std::string_view line) {
    Split out;
    FieldSplitter splitter(line);
    std::string field;
    while (splitter.hasMore()) {
        const auto step = splitter.next(field);
        if (step == FieldSplitter::Step::Unbalanced) return {{}, true};
        if (step == FieldSplitter::Step::Field) out.fields.push_back(field);
    }
    return out;
}

// The same, by the literal reading of the rules the fuzz targets use too.
Split referenceSplit(std::string_view line) {
    Split out;
    for (const reference::Taken& t : reference::split(line)) {
        if (t.step == reference::Step::Unbalanced) return {{}, true};
        if (t.step == reference::Step::Field) out.fields.push_back(t.field);
    }
    return out;
}

struct SplitCase {
    const char* line;
    Split expected;
};

// In the expected values {{}} is no field at all, while {{""}} is one empty field: a lone label
// without a comma gives the first, a bare pair of quotes the second.
TEST(FieldSplitter, SplitsAsTheWorkedLinesShow) {
    const SplitCase cases[] = {
        {"label,1.5,2,,x,0.5", {{"label", "1.5", "2", "", "x", "0.5"}}},
        {"label, 1.5 ,2", {{"label", " 1.5 ", "2"}}},
        {"a , 1 , \"2\"", {{"a", "1", "2"}}},
        {"\"label\",1.5,\"2,5\"", {{"label", "1.5", "25"}}},
        {"a,\"1,234\"", {{"a", "1234"}}},
        {"a,\"1.5\"x", {{"a", "1.5", "x"}}},
        {"a,1.2.3,.", {{"a", "1.2.3", "."}}},
        {"a,1,\"2", {{}, true}},
        {"label", {{}}},
        {"\"", {{}}},
        {"x,\"7\"", {{"x", "7"}}},
        {"a,", {{"a"}}},                  // a trailing comma gives no empty field
        {"\"a\",", {{"a", ""}}},          // the scan leaves the last byte for a plain field
        {"\"a\"\"b\",c", {{"ab", "c"}}},  // a doubled quote is no escape
        {"\"\"", {{""}}},
    };
    // Each line runs through the splitter and the reference rules, so the random comparison below
    // rests on a reference that meets the worked lines too.
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(split(c.line), c.expected);
        EXPECT_EQ(referenceSplit(c.line), c.expected);
    }
}

TEST(FieldSplitter, AgreesWithTheLiteralRulesOnRandomLines) {
    std::mt19937 rng(20261222);
    // Three of the nine characters are commas, so about a third of the picks separate fields and
    // short lines still hold several.
    const std::string alphabet = "\",,, a1.\t";
    std::uniform_int_distribution<std::size_t> len(1, 24);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int n = 0; n < 20000; ++n) {
        std::string line(len(rng), ' ');
        for (char& c : line) c = alphabet[pick(rng)];
        // The comparison is made on trimmed lines; one that was blanks and tabs throughout has
        // nothing left and is passed over.
        const std::string trimmed = trim(line);
        if (trimmed.empty()) continue;
        ASSERT_EQ(split(trimmed), referenceSplit(trimmed)) << "line «" << trimmed << "»";
    }
}

// The count already includes the field just taken, so it starts at 1, and the quoted field in the
// middle leaves no gap.
TEST(FieldSplitter, CountsFieldsAsItGoes) {
    FieldSplitter splitter("a,\"b\",c");
    std::string field;
    std::vector<std::size_t> counts;
    while (splitter.hasMore())
        if (splitter.next(field) == FieldSplitter::Step::Field) counts.push_back(splitter.fieldCount());
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3}));
}

// Whether a quoted comma that was dropped stood where thousands are separated.
TEST(FieldSplitter, TellsWhetherADroppedCommaSeparatedThousands) {
    using D = FieldSplitter::DroppedComma;
    struct Case {
        const char* line;
        // The answer after the first field; the second is held to None in the loop below.
        D first;
    };
    // Thousands needs three digits in each group after a comma and no point before it: 10,000,000
    // passes, 1,23,456 fails on its group of two, and 1.5,300 on its point.
    const Case cases[] = {
        {"\"1,234\",x", D::Thousands},      {"\"1,234.5\",x", D::Thousands},
        {"\"10,000,000\"", D::Thousands},   {"\" 1,200 \",x", D::Thousands},
        {"\"0,8\",x", D::NotThousands},     {"\"1,5\"", D::NotThousands},
        {"\"1.5,300\",x", D::NotThousands}, {"\"1,2345\",x", D::NotThousands},
        {"\"1,23,456\"", D::NotThousands},  {"\"12\",x", D::None},
        {"\"1\",\"2\"", D::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new splitter per line. The ASSERT on its first step matters because droppedComma
        // speaks of the field taken last.
        FieldSplitter splitter(c.line);
        std::string field;
        ASSERT_EQ(splitter.next(field), FieldSplitter::Step::Field);
        EXPECT_EQ(splitter.droppedComma(), c.first);
        // The next field starts afresh.
        if (splitter.hasMore() && splitter.next(field) == FieldSplitter::Step::Field) {
            // After "1,234" the plain x must report None; an answer kept from the field before
            // would show up here.
            EXPECT_EQ(splitter.droppedComma(), D::None);
        }
    }
}

}  // namespace
}  // namespace vorlix
