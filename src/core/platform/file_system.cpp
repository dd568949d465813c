// SPDX-License-Identifier: MIT
#include "platform/file_system.h"

namespace vorlix {

// Splits a path at its last slash as plain text, without asking the disk: "a/b" gives "b" and "a",
// "a/" an empty name.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace vorlix
