// SPDX-License-Identifier: MIT
#include "history/checksum.h"

#include <string>

#include <gtest/gtest.h>

namespace vorlix {
namespace {

// Pins the 64-bit checksum in three ways: against fixed sums, against itself when the same input
// arrives in pieces, and against inputs that differ in one byte or in length. The inputs come
// mostly from allBytes, which repeats the byte values 0 to 255 in order, so zero bytes and bytes
// from 0x80 up are covered. A sum is built by update calls on a fresh Checksum64 and read with
// value.
std::string allBytes(int times) {
    std::string s;
    for (int t = 0; t < times; ++t)
        for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

// Values from an independent reading of the definition (a script, not this code).
TEST(Checksum64, MatchesTheDefinition) {
    const struct {
        const char* name;
        std::string input;
        std::uint64_t sum;
    } cases[] = {
        {"empty", "", 0x6f5ca67cf47c745dULL},
        {"one byte", "a", 0xafbe60b1792cd075ULL},
        {"a block and one", "0123456789abcdef0123456789abcdef!", 0xd46aa518b67a39acULL},
        {"high bytes are unsigned", allBytes(3), 0x87d03d151562007aULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Checksum64 sum;
        sum.update(c.input);
        EXPECT_EQ(c.sum, sum.value());
    }
}

TEST(Checksum64, AnyPiecesGiveTheSameSum) {
    const std::string text = allBytes(1) + "nc-cond\r\n\xe5\x8a\xa0\xe5\xb7\xa5,1.000\r\n";
    Checksum64 whole;
    whole.update(text);
    // cut goes up to text.size() itself: at 0 the first update gets an empty piece, and at the end
    // it gets the whole text and the inner loop does not run.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{33}}) {
            SCOPED_TRACE(std::to_string(cut) + "/" + std::to_string(step));
            Checksum64 split;
            split.update(std::string_view(text).substr(0, cut));
            for (std::size_t at = cut; at < text.size(); at += step)
                split.update(std::string_view(text).substr(at, step));
            EXPECT_EQ(whole.value(), split.value());
        }
    }
}

TEST(Checksum64, OneChangedByteOrLengthChangesTheSum) {
    const std::string text = allBytes(2);
    Checksum64 base;
    base.update(text);
    for (std::size_t at = 0; at < text.size(); ++at) {
        SCOPED_TRACE(at);
        std::string changed = text;
        // Flipping the top bit gives a different byte whatever was there: 0x00 becomes 0x80, 0xff
        // becomes 0x7f.
        changed[at] = static_cast<char>(changed[at] ^ 0x80);
        Checksum64 sum;
        sum.update(changed);
        EXPECT_NE(base.value(), sum.value());
    }
    Checksum64 longer;
    longer.update(text + std::string(1, '\0'));
    EXPECT_NE(base.value(), longer.value());
}

}  // namespace
}  // namespace vorlix
