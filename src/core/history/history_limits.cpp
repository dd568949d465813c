// SPDX-License-Identifier: MIT
#include "history/history_limits.h"

#include <charconv>
#include <cstdlib>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/ascii.h"

namespace vorlix {

namespace {

// "1G", "512M", "1073741824"; nothing on overflow or any other text.
std::optional<std::uint64_t> parseAmount(std::string_view text, bool multiples) {
    // Callers pass the text after '=' or a variable's value untrimmed.
    text = trimView(text);
    unsigned shift = 0;
    if (multiples && !text.empty()) {
        const std::string_view units = "KMGT";
        if (const auto u = units.find(text.back()); u != std::string_view::npos) {
            // K, M, G and T at positions 0 to 3 give shifts of 10, 20, 30 and 40: "512M" becomes
            // 512 << 20 = 536870912.
            shift = 10 * static_cast<unsigned>(u + 1);
            text.remove_suffix(1);
        }
    }
    std::uint64_t value = 0;
    // Also catches a unit alone, such as "G", once its letter is taken off.
    if (text.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The digits must reach the end of the text, so "1.5G" and "5 M" are turned down, as is "-1",
    // because an unsigned from_chars takes no sign.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // Tested before shifting, which would silently drop high bits: 16777215T fits, 16777216T is
    // 2^64 and does not.
    if (shift != 0 && value > (UINT64_MAX >> shift)) return std::nullopt;
    return value << shift;
}

// Sets one limit, or lists `where` as ignored and leaves the limit as it was. Keys match exactly,
// in lower case.
void apply(HistorySettings& settings, std::string_view key, std::string_view value,
           const std::string& where) {
    const bool bytes = key == "bytes";
    if (!bytes && key != "versions") {
        settings.ignored.push_back(where);
        return;
    }
    const auto amount = parseAmount(value, bytes);
    if (!amount) {
        settings.ignored.push_back(where);
        return;
    }
    (bytes ? settings.limits.totalBytes : settings.limits.versionsPerDestination) = *amount;
}

}  // namespace

// Settings are applied in order, the later ones winning: the file's lines from top to bottom, then
// the variables. A variable that cannot be parsed therefore leaves the file's value in force.
HistorySettings parseHistorySettings(std::string_view fileText, const char* versionsVariable,
                                     const char* bytesVariable) {
    HistorySettings settings;
    int number = 0;
    while (!fileText.empty()) {
        const auto eol = fileText.find('\n');
        std::string_view line = fileText.substr(0, eol);
        // A last line without a newline takes all that remains, which ends the loop.
        fileText.remove_prefix(eol == std::string_view::npos ? fileText.size() : eol + 1);
        // Counted before blank and comment lines are skipped, so the number reported is the one an
        // editor shows.
        ++number;
        // versions = 5   # keep fewer
        line = trimView(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const std::string where = "history.conf:" + std::to_string(number) + ": " + std::string(line);
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            settings.ignored.push_back(where);
            continue;
        }
        // Split at the first '='; a second one stays in the value and makes it fail to parse.
        apply(settings, trimView(line.substr(0, eq)), line.substr(eq + 1), where);
    }
    if (versionsVariable != nullptr)
        apply(settings, "versions", versionsVariable,
              std::string("VORLIX_HISTORY_VERSIONS=") + versionsVariable);
    if (bytesVariable != nullptr)
        apply(settings, "bytes", bytesVariable, std::string("VORLIX_HISTORY_BYTES=") + bytesVariable);
    return settings;
}

namespace {

constexpr std::size_t kLongestSettings = std::size_t{64} << 10;

// The file's text when it is a regular file of the user's own: a FIFO would
// hang every start, a device such as /dev/zero never end. Nothing when it
// is missing; `refused` when it is something else.
std::optional<std::string> readOwnSettings(const std::string& path, bool& refused) {
    refused = false;
    // O_NONBLOCK lets the open of a FIFO return at once, so that fstat can turn it down. Symbolic
    // links are followed, and the checks apply to their target.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file or folder is the ordinary case of no settings; any other failure, such as
        // no permission, is reported.
        refused = errno != ENOENT && errno != ENOTDIR;
        return std::nullopt;
    }
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        refused = true;
        return std::nullopt;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || text.size() + static_cast<std::size_t>(n) > kLongestSettings) {
            // Only n == 0, the end of the file, is success; a read error or a text over 65536
            // bytes arrives here with n nonzero.
            refused = n != 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Text read so far is dropped, so a file cut off midway never has half its settings applied.
    if (refused) return std::nullopt;
    return text;
}

}  // namespace

HistorySettings readHistorySettings(const std::string& configFolder) {
    std::string text;
    bool refused = false;
    const std::string path = configFolder + "/history.conf";
    // With no folder the path would be "/history.conf" at the root, so nothing is read; the
    // variables still count.
    if (!configFolder.empty()) {
        if (auto read = readOwnSettings(path, refused)) text = std::move(*read);
    }
    HistorySettings settings = parseHistorySettings(text, std::getenv("VORLIX_HISTORY_VERSIONS"),
                                                    std::getenv("VORLIX_HISTORY_BYTES"));
    // Named as the settings not understood are: the whole file was passed over.
    if (refused) settings.ignored.insert(settings.ignored.begin(), path);
    return settings;
}

}  // namespace vorlix
