// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

// How much history is kept: the newest `versionsPerDestination` versions of
// each condition file, and no more than `totalBytes` in all (the oldest go
// first). Zero in either turns the history off.
struct HistoryLimits {
    std::uint64_t versionsPerDestination = 10;
    std::uint64_t totalBytes = std::uint64_t{1} << 30;
};

// The limits with what was not understood: each entry names the setting and
// the text that was ignored, so that a typo does not pass in silence.
struct HistorySettings {
    HistoryLimits limits;
    std::vector<std::string> ignored;
};

// Reads "history.conf" in `configFolder` (lines "versions = 10" and
// "bytes = 1G", K/M/G/T binary multiples, '#' comments; a missing file is no
// error), then VORLIX_HISTORY_VERSIONS and VORLIX_HISTORY_BYTES, which win.
// A history.conf that is no regular file of the user's own (a FIFO, a
// device), cannot be read or is over 64 KiB is not read: its path is the
// first of the settings ignored.
HistorySettings readHistorySettings(const std::string& configFolder);

// The same from text already read, for the file and the two variables (null
// when unset).
HistorySettings parseHistorySettings(std::string_view fileText, const char* versionsVariable,
                                     const char* bytesVariable);

}  // namespace vorlix
