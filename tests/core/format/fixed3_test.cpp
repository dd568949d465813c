// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "format/fixed3.h"

namespace vorlix {
namespace {

std::string printfFixed3(double v) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

TEST(ConditionWriter, ThreeDecimalsMatchPrintfInTheCLocale) {
    std::mt19937_64 rng(7);
    // Exact binary ties (0.0625 is 62.5 thousandths), values near the fast
    // path's limit, subnormals, and the range the general formatter takes.
    std::vector<double> values = {0.0,
                                  12.3456,
                                  0.0005,
                                  0.0015,
                                  0.0625,
                                  0.1875,
                                  0.3125,
                                  1.4375,
                                  2.5e-4,
                                  8.9999999999999e15,
                                  9e15,
                                  9.0000000000001e15,
                                  4.9e-324,
                                  2.2e-308,
                                  1e22,
                                  1.7976931348623157e308,
                                  std::numeric_limits<double>::infinity(),
                                  -0.0,
                                  -1.0625,
                                  std::nan(""),
                                  123456789.0125};
    std::uniform_real_distribution<double> small(0.0, 1000.0);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20000; ++i) values.push_back(small(rng));
    std::uniform_int_distribution<int> scale(-1080, 53);
    for (int i = 0; i < 20000; ++i) values.push_back(std::ldexp(1.0 + small(rng) / 1000.0, scale(rng)));
    // Multiples of 1/1024 hit exact ties of the third decimal often.
    for (int i = 0; i < 20000; ++i) values.push_back(static_cast<double>(bits(rng) % 10000000) / 1024.0);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t b = bits(rng) & 0x7FEF'FFFF'FFFF'FFFFull;  // finite, non-negative
        double d;
        std::memcpy(&d, &b, sizeof d);
        values.push_back(d);
    }
    char buf[kFixed3Room];
    for (double v : values) {
        ASSERT_EQ(std::string(buf, putFixed3(buf, v)), printfFixed3(v)) << v;
        // What a dry run counts without writing the digits.
        ASSERT_EQ(fixed3Length(v), printfFixed3(v).size()) << v;
    }
}

// The formatter writes whole registers of digits: every count of integer
// digits, at and around each power of ten, the rounding carry into a new
// digit included, and the bytes just before the point zero-padded.
TEST(ConditionWriter, ThreeDecimalsMatchPrintfAtEveryDigitCount) {
    std::vector<double> values;
    for (int k = 0; k <= 17; ++k) {
        const double p = std::pow(10.0, k);
        for (double v : {p, p - 0.0005, p - 0.0004, p + 0.0005, p * 1.5, std::nextafter(p, 0.0),
                         std::nextafter(p, 2 * p), p - 1.0, p + 0.001, p * 9.9999})
            values.push_back(v);
    }
    for (double v : {0.0004, 0.0005, 0.0006, 0.001, 0.0105, 0.9995, 9.9995, 99999.9995, 100000.0004, 5e-324})
        values.push_back(v);
    // Where a table step of three digits ends: the integer part reaching a
    // thousand or a million by rounding, and the step to the longer path.
    for (double v : {999.9994, 999.9995, 999.9996, 1000.0005, 999999.999, 999999.9994, 999999.9995,
                     999999.9996, 1000000.0004, 1000000.0005, 1000999.9995, 9999999.9995}) {
        values.push_back(v);
        values.push_back(std::nextafter(v, 0.0));
        values.push_back(std::nextafter(v, 2 * v));
    }
    char buf[kFixed3Room + 8];
    for (double v : values) {
        std::memset(buf, 'x', sizeof buf);
        const char* begin = buf;
        const char* end = putFixed3(buf, v);
        ASSERT_EQ(std::string(begin, end), printfFixed3(v)) << v;
    }
}

// Below a million every length and feed takes the short path: any bit
// pattern there, decimal halves of a thousandth (x.xxx5 is never exact, so
// the nearest doubles fall either side of the tie, where the product in
// doubles cannot decide and the exact arithmetic does), odd multiples of 2^-4
// (exact ties) and of finer powers of two down to 2^-33 (dropped bits ending
// at every place of the shift), and the ends of the path's range.
TEST(ConditionWriter, ThreeDecimalsMatchPrintfBelowAMillion) {
    std::mt19937_64 rng(11);
    std::vector<double> values;
    const auto millionBits = std::bit_cast<std::uint64_t>(1e6);
    std::uniform_int_distribution<std::uint64_t> belowMillion(0, millionBits);
    for (int i = 0; i < 50000; ++i) values.push_back(std::bit_cast<double>(belowMillion(rng)));
    std::uniform_int_distribution<std::uint64_t> thousandths(0, 1'000'000'000);
    for (int i = 0; i < 20000; ++i) {
        const double half = (static_cast<double>(thousandths(rng)) + 0.5) / 1000.0;
        for (double v : {half, std::nextafter(half, 0.0), std::nextafter(half, 2e6)}) values.push_back(v);
    }
    std::uniform_int_distribution<int> scale(4, 33);  // ties of 2^-4 to 2^-33
    for (int i = 0; i < 30000; ++i) {
        const int e = scale(rng);
        const std::uint64_t steps = (std::uint64_t{1000000} << e) >> 1;
        values.push_back(std::ldexp(static_cast<double>(2 * (rng() % steps) + 1), -e));
    }
    for (double v : {0x1p-13, 0x1p-14, 0x1p-12, 0x1p19, 0x1p20, 999999.999, 999999.9985, 999999.9995}) {
        values.push_back(v);
        values.push_back(std::nextafter(v, 0.0));
        values.push_back(std::nextafter(v, 2e6));
    }
    char buf[kFixed3Room];
    for (double v : values) {
        ASSERT_EQ(std::string(buf, putFixed3(buf, v)), printfFixed3(v)) << v;
        // What a dry run counts without writing the digits.
        ASSERT_EQ(fixed3Length(v), printfFixed3(v).size()) << v;
    }
}

TEST(ConditionWriter, IntegersMatchPrintf) {
    std::vector<std::int32_t> values = {0, 1, 9, 10, 99, 100, 640, 2147483647, -1, -2147483647 - 1};
    for (std::int32_t p = 1; p <= 100'000'000; p *= 10)
        for (std::int32_t d : {-1, 0, 1}) values.push_back(p + d);
    std::mt19937 rng(3);
    std::uniform_int_distribution<std::int32_t> any(std::numeric_limits<std::int32_t>::min());
    for (int i = 0; i < 10000; ++i) values.push_back(any(rng));
    char buf[kInt32Room];
    for (std::int32_t v : values) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%d", v);
        const char* end = putInt32(buf, v);
        ASSERT_EQ(std::string(static_cast<const char*>(buf), end), expected) << v;
        ASSERT_EQ(int32Length(v), std::strlen(expected)) << v;
    }
}

}  // namespace
}  // namespace vorlix
