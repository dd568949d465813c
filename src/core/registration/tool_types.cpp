// SPDX-License-Identifier: MIT
#include "registration/tool_types.h"

#include "util/ascii.h"

namespace vorlix {

// Compares the whole value with each table name in turn and copies out the table's spelling;
// blanks are not trimmed, so " ball" gives -1.
int canonicalizeToolType(std::string value, std::string& canonical) {
    for (std::string_view name : kToolTypes) {
        if (equalsIgnoreAsciiCase(value, name)) {
            canonical.assign(name);
            return 0;
        }
    }
    return -1;
}

}  // namespace vorlix
