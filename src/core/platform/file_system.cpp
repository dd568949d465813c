// SPDX-License-Identifier: MIT
#include "platform/file_system.h"

namespace vorlix {

// Cuts after the last slash: "a/b" gives "b", "a/" an empty name.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vorlix
