// SPDX-License-Identifier: MIT
#include "history/history_limits.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scoped_env.h"
#include "temp_dir.h"

namespace vorlix {
namespace {

// Checks how the history limits come together from built-in defaults, the text of a settings file
// and two environment values. Most cases give parseHistorySettings plain strings, with a null
// pointer for a variable that is not set; the last test reads a real history.conf and real
// variables through readHistorySettings. An entry that cannot be used leaves the file's value or
// the default in force and is listed in ignored.
TEST(HistoryLimits, DefaultsAreTenVersionsAndOneGibibyte) {
    const HistorySettings s = parseHistorySettings("", nullptr, nullptr);
    EXPECT_EQ(10u, s.limits.versionsPerDestination);
    EXPECT_EQ(1073741824u, s.limits.totalBytes);
    EXPECT_TRUE(s.ignored.empty());
}

TEST(HistoryLimits, ReadsTheFileAndTheEnvironmentWins) {
    // Size letters are powers of 1024: 2K is 2048 and 512M is 512 << 20. The two overflow lines
    // differ: the first number is itself past 64 bits, while 20000000000000000 fits and only its
    // product with 1 << 40 does not.
    const struct {
        const char* name;
        std::string file;
        const char* versions;
        const char* bytes;
        std::uint64_t wantVersions;
        std::uint64_t wantBytes;
        std::vector<std::string> wantIgnored;
    } cases[] = {
        {"file", "# mine\nversions = 3\n bytes=512M  # half\r\n", nullptr, nullptr, 3, 512u << 20, {}},
        {"multiples", "bytes=2K\n", nullptr, nullptr, 10, 2048, {}},
        {"terabyte", "bytes=1T\n", nullptr, nullptr, 10, std::uint64_t{1} << 40, {}},
        {"environment wins", "versions=3\nbytes=1K\n", "5", "7", 5, 7, {}},
        {"zero is off", "", "0", nullptr, 0, 1u << 30, {}},
        {"bad value kept out",
         "versions=ten\nbytes=1.5G\n",
         nullptr,
         nullptr,
         10,
         1u << 30,
         {"history.conf:1: versions=ten", "history.conf:2: bytes=1.5G"}},
        {"no multiples of versions",
         "versions=1K\n",
         nullptr,
         nullptr,
         10,
         1u << 30,
         {"history.conf:1: versions=1K"}},
        {"unknown key and no equals",
         "size=3\nversions\n",
         nullptr,
         nullptr,
         10,
         1u << 30,
         {"history.conf:1: size=3", "history.conf:2: versions"}},
        {"overflow",
         "bytes=99999999999999999999\nbytes=20000000000000000T\n",
         nullptr,
         nullptr,
         10,
         1u << 30,
         {"history.conf:1: bytes=99999999999999999999", "history.conf:2: bytes=20000000000000000T"}},
        {"bad variable",
         "versions=4\n",
         "-1",
         "lots",
         4,
         1u << 30,
         {"VORLIX_HISTORY_VERSIONS=-1", "VORLIX_HISTORY_BYTES=lots"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HistorySettings s = parseHistorySettings(c.file, c.versions, c.bytes);
        EXPECT_EQ(c.wantVersions, s.limits.versionsPerDestination);
        EXPECT_EQ(c.wantBytes, s.limits.totalBytes);
        EXPECT_EQ(c.wantIgnored, s.ignored);
    }
}

TEST(HistoryLimits, ReadsHistoryConfInTheGivenFolder) {
    const testing::TempDir dir;
    dir.write("history.conf", "versions=2\n");
    // Both variables are pinned, since one set in the environment of the test run would win over
    // the file.
    const testing::ScopedEnv versions("VORLIX_HISTORY_VERSIONS", std::nullopt);
    const testing::ScopedEnv bytes("VORLIX_HISTORY_BYTES", "3M");
    const HistorySettings s = readHistorySettings(dir.str());
    EXPECT_EQ(2u, s.limits.versionsPerDestination);
    EXPECT_EQ(3u << 20, s.limits.totalBytes);
    // A folder that does not exist is no error: the default of 10 versions applies.
    EXPECT_EQ(10u, readHistorySettings(dir.str("missing")).limits.versionsPerDestination);
}

}  // namespace
}  // namespace vorlix
