// SPDX-License-Identifier: MIT
#include "history/checksum.h"

#include <string>

#include <gtest/gtest.h>

namespace vorlix {
namespace {

TEST(Fnv1a64, MatchesPublishedVectors) {
    const struct {
        std::string input;
        std::uint64_t hash;
    } cases[] = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"foobar", 0x85944171f73967e8ULL},
        {std::string("\xff\x00", 2), 0x0a99a607b6f60beaULL},  // high bytes taken as unsigned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Fnv1a64 hash;
        hash.update(c.input);
        EXPECT_EQ(c.hash, hash.value());
    }
}

TEST(Fnv1a64, SplitInputGivesTheSameHash) {
    const std::string text = "nc-cond\r\n\xe5\x8a\xa0\xe5\xb7\xa5,1.000\r\n";
    Fnv1a64 whole;
    whole.update(text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        Fnv1a64 split;
        split.update(std::string_view(text).substr(0, cut));
        split.update(std::string_view(text).substr(cut));
        EXPECT_EQ(whole.value(), split.value());
    }
}

}  // namespace
}  // namespace vorlix
