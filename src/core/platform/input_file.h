// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_identity.h"
#include "platform/line_source.h"

namespace vorlix {

// An input file opened for reading, line by line. A file whose size,
// modification time or change time differs at its end from what it was at the
// open, or that gave fewer bytes than it held, was changed while it was read:
// its reading ends as failed().
class InputFile : public LineSource {
public:
    virtual FileIdentity identity() const noexcept = 0;
    // The size in bytes at the open; 0 for a file that does not tell it.
    virtual std::uint64_t size() const noexcept { return 0; }
    // Up to `bytes` bytes from the start of the file, read through the file
    // opened, never by its name again; fewer or none where they cannot be read.
    // Leaves the reading of lines where it is. A file that cannot tell gives none.
    virtual std::string fileStart(std::size_t /*bytes*/) { return {}; }
};

// An input file opened, or the errno that refused it (0 when no system error
// lies behind the refusal: a FIFO where a regular file belongs).
struct OpenedInput {
    std::unique_ptr<InputFile> file;
    int error = 0;
};

}  // namespace vorlix
