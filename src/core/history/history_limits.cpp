// SPDX-License-Identifier: MIT
#include "history/history_limits.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "util/ascii.h"

namespace vorlix {

namespace {

// "1G", "512M", "1073741824"; nothing on overflow or any other text.
std::optional<std::uint64_t> parseAmount(std::string_view text, bool multiples) {
    text = trimView(text);
    unsigned shift = 0;
    if (multiples && !text.empty()) {
        const std::string_view units = "KMGT";
        if (const auto u = units.find(text.back()); u != std::string_view::npos) {
            shift = 10 * static_cast<unsigned>(u + 1);
            text.remove_suffix(1);
        }
    }
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (shift != 0 && value > (UINT64_MAX >> shift)) return std::nullopt;
    return value << shift;
}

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

HistorySettings parseHistorySettings(std::string_view fileText, const char* versionsVariable,
                                     const char* bytesVariable) {
    HistorySettings settings;
    int number = 0;
    while (!fileText.empty()) {
        const auto eol = fileText.find('\n');
        std::string_view line = fileText.substr(0, eol);
        fileText.remove_prefix(eol == std::string_view::npos ? fileText.size() : eol + 1);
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
        apply(settings, trimView(line.substr(0, eq)), line.substr(eq + 1), where);
    }
    if (versionsVariable != nullptr)
        apply(settings, "versions", versionsVariable,
              std::string("VORLIX_HISTORY_VERSIONS=") + versionsVariable);
    if (bytesVariable != nullptr)
        apply(settings, "bytes", bytesVariable, std::string("VORLIX_HISTORY_BYTES=") + bytesVariable);
    return settings;
}

HistorySettings readHistorySettings(const std::string& configFolder) {
    std::string text;
    if (!configFolder.empty()) {
        std::ifstream in(configFolder + "/history.conf", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    return parseHistorySettings(text, std::getenv("VORLIX_HISTORY_VERSIONS"),
                                std::getenv("VORLIX_HISTORY_BYTES"));
}

}  // namespace vorlix
