// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fields/numeric_field.h"

namespace vorlix {
namespace {

// Reading ends at a second point: 1.2.3 is 1.2, and ..5 is 0 because no digit comes before it. A
// sign, exponent, blank or comma makes the field non-numeric.
TEST(NumericField, AcceptsDigitsAndPointsOnly) {
    struct Case {
        const char* field;
        bool numeric;
        double value;
    };
    const Case cases[] = {
        {"1.5", true, 1.5},  {"0", true, 0.0},   {"1.2.3", true, 1.2}, {"5.", true, 5.0}, {".", true, 0.0},
        {".25", true, 0.25}, {"..5", true, 0.0}, {"", false, 0},       {"-1", false, 0},  {"1e3", false, 0},
        {"+2", false, 0},    {" 1", false, 0},   {"1,5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(isNumericField(c.field), c.numeric);
        // The value column is filler for rejected fields, so decimalValue is asked about accepted
        // ones alone.
        if (c.numeric) {
            EXPECT_EQ(decimalValue(c.field), c.value);
        }
    }
    // Too small is treated differently from too large: 1e-401 lies below the smallest double and
    // reads as 0.0, not as nullopt.
    EXPECT_EQ(decimalValue("0." + std::string(400, '0') + "1"), 0.0);
}

// A field of more digits than a double holds would read as infinity, which no
// condition file may carry: it is no number at all.
TEST(NumericField, ValuesBeyondTheDoubleRangeAreNotNumbers) {
    const double max = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        std::string field;
        std::optional<double> value;
    };
    // The count of digits cannot decide: 400 zeros before 12.5 are harmless, and 1 with 308 zeros
    // still fits, while one zero more is past the limit of about 1.8e308.
    const Case cases[] = {
        {"310 digits", "1" + std::string(309, '0'), std::nullopt},
        {"400 nines", std::string(400, '9'), std::nullopt},
        {"400 nines with decimals", std::string(400, '9') + ".5", std::nullopt},
        {"leading zeros keep it small", std::string(400, '0') + "12.5", 12.5},
        {"1e308", "1" + std::string(308, '0'), 1e308},
        {"the largest double, written out",
         "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687"
         "81715404589535143824642343213268894641827684675467035375169860499105765512820762454900903893289440"
         "75868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404"
         "026184124858368",
         max},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The character test accepts the oversized fields as well; it is decimalValue that turns
        // them down with nullopt.
        ASSERT_TRUE(isNumericField(c.field));
        EXPECT_EQ(decimalValue(c.field), c.value);
    }
}

// Digits from the first point on are cut off, not rounded, and no digits before it gives 0. The
// limit applies to the value, not the length: twelve zeros before 2147483647 are accepted,
// 2147483648 is not.
TEST(NumericField, IntegerValueTakesTheLeadingDigits) {
    EXPECT_EQ(integerValue("150.7"), 150);
    EXPECT_EQ(integerValue("."), 0);
    EXPECT_EQ(integerValue(".9"), 0);
    EXPECT_EQ(integerValue("2147483647"), 2147483647);
    EXPECT_EQ(integerValue("0000000000002147483647.5"), 2147483647);
    EXPECT_EQ(integerValue("2147483648"), std::nullopt);
    EXPECT_EQ(integerValue(std::string(30, '9')), std::nullopt);
}

// The one-pass readers take a field up to the next comma and must agree with
// isNumericField and decimalValue or integerValue on every field, the values
// beyond the fast exact path (more than 15 digits, many decimals) included.
TEST(NumericField, ScanningReadsWhatTheFieldTestsRead) {
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so the scan has
    // to round just as decimalValue does.
    std::vector<std::string> fields = {"",
                                       ".",
                                       "..",
                                       "1.2.3",
                                       "0.1",
                                       "12.3456",
                                       "150.7",
                                       "9007199254740993",
                                       "9007199254740993.5",
                                       "0.30000000000000004441",
                                       "1." + std::string(30, '0') + "1",
                                       "2147483647",
                                       "2147483648",
                                       "0000000000002147483647.5",
                                       "1" + std::string(309, '0'),
                                       "1" + std::string(308, '0'),
                                       "0." + std::string(400, '0') + "1",
                                       "1x",
                                       "-1",
                                       " 1"};
    std::mt19937 rng(17);
    const std::string alphabet = "0123456789..........x";
    std::uniform_int_distribution<std::size_t> len(1, 30);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int i = 0; i < 50000; ++i) {
        std::string f(len(rng), '0');
        // Even rounds reduce the pick modulo 11 and so use the digits and one point, about one
        // character in 21, which gives numeric fields, many of them long. Odd rounds use the whole
        // alphabet: nearly half points, and now and then an x that spoils the field.
        for (char& c : f) c = alphabet[pick(rng) % (i % 2 == 0 ? 11 : alphabet.size())];
        fields.push_back(f);
    }
    for (const std::string& f : fields) {
        SCOPED_TRACE(f);
        // Text after the comma shows that the scan stops there and does not run on to end.
        const std::string line = f + ",rest";
        const char* const end = line.data() + line.size();
        const bool numeric = isNumericField(f);

        // The scan moves p. After a value it must stand on the comma: 0.1 leaves it at offset 3.
        const char* p = line.data();
        const std::optional<double> d = scanDecimalField(p, end);
        // Nullopt has two sources here: a field that is not numeric, and a numeric one for which
        // decimalValue itself gives nothing.
        EXPECT_EQ(d, numeric ? decimalValue(f) : std::nullopt);
        if (d) {
            EXPECT_EQ(p, line.data() + f.size());
        }

        // Back to the start, since the decimal scan has moved p.
        p = line.data();
        const std::optional<std::int32_t> n = scanIntegerField(p, end);
        EXPECT_EQ(n, numeric ? integerValue(f) : std::nullopt);
        if (n) {
            // The decimals are passed over although they do not count: 150.7 gives 150 and leaves
            // p at offset 5.
            EXPECT_EQ(p, line.data() + f.size());
        }
    }
}

}  // namespace
}  // namespace vorlix
