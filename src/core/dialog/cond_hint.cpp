// SPDX-License-Identifier: MIT
#include "dialog/cond_hint.h"

#include <cstddef>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vorlix {
namespace {

namespace fs = std::filesystem;

// A shared drive may hold thousands of folders: the look stops after these.
constexpr std::size_t kEntriesLooked = 2000;

// The error_code overload does not throw: a folder that cannot be examined counts as one without
// COND.
bool holdsCond(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(folder / "COND", ec);
}

}  // namespace

std::string folderHoldingCond(const std::string& ntbl) {
    std::error_code ec;
    const fs::path chosen = fs::absolute(fs::path(ntbl), ec).lexically_normal();
    if (ec) return {};
    // «NTBL/COND» or «NTBL/COND/STANDARD» chosen: the folder above that COND holds it.
    fs::path at = chosen.filename().empty() ? chosen.parent_path() : chosen;  // «ntbl/COND/»
    // Walks up until only the root is left, and the nearest COND wins: "/d/NTBL/COND/STANDARD"
    // fails at STANDARD, matches at COND and returns "/d/NTBL".
    for (; at.has_relative_path(); at = at.parent_path())
        if (at.filename() == "COND" && holdsCond(at.parent_path())) return at.parent_path().string();
    std::vector<fs::path> found;
    std::size_t looked = 0;
    std::vector<fs::path> level{chosen};
    // Depth 0 looks at the children of the chosen folder, depth 1 at its grandchildren. `looked`
    // counts across both, so the limit holds for the whole search.
    for (int depth = 0; depth < 2 && looked < kEntriesLooked; ++depth) {
        std::vector<fs::path> next;
        for (const fs::path& folder : level) {
            for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end && looked < kEntriesLooked; it.increment(ec)) {
                ++looked;
                // Links are not followed, which keeps the search inside the chosen tree.
                if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
                if (holdsCond(it->path()))
                    found.push_back(it->path());
                else
                    next.push_back(it->path());
            }
            // A folder that fails to list ends its own loop, not the search.
            ec.clear();
        }
        // A match on the nearer level ends the search, so deeper ones cannot make it ambiguous.
        if (!found.empty()) break;
        level = std::move(next);
    }
    return found.size() == 1 ? found.front().string() : std::string{};
}

}  // namespace vorlix
