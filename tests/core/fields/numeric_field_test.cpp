// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "fields/numeric_field.h"

namespace vorlix {
namespace {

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
        if (c.numeric) {
            EXPECT_EQ(decimalValue(c.field), c.value);
        }
    }
    EXPECT_EQ(decimalValue(std::string(400, '9')), std::numeric_limits<double>::infinity());
    EXPECT_EQ(decimalValue("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(NumericField, IntegerValueTakesTheLeadingDigits) {
    EXPECT_EQ(integerValue("150.7"), 150);
    EXPECT_EQ(integerValue("."), 0);
    EXPECT_EQ(integerValue(".9"), 0);
    EXPECT_EQ(integerValue("2147483647"), 2147483647);
    EXPECT_EQ(integerValue("0000000000002147483647.5"), 2147483647);
    EXPECT_EQ(integerValue("2147483648"), std::nullopt);
    EXPECT_EQ(integerValue(std::string(30, '9')), std::nullopt);
}

}  // namespace
}  // namespace vorlix
