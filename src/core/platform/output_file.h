// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace vorlix {

// What a condition file's text holds, counted line by line.
struct TextCounts {
    std::uint64_t sections = 0;  // "[COND]" lines
    std::uint64_t records = 0;   // "nc-cond" and "cal-cond" lines
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
    bool operator==(const TextCounts&) const = default;
};

// The new content of a destination. The destination keeps its old content, or
// stays absent, until commit() succeeds; destroying an uncommitted file
// discards what was written.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // False once any write failed; later writes do nothing.
    virtual bool write(std::string_view bytes) = 0;
    // Whether copyWithin() may be called: text that repeats what the file
    // already holds is then copied, not made again.
    virtual bool copies() const noexcept { return false; }
    // Appends a copy of the `length` bytes written from offset `from` on;
    // from + length <= the bytes written. False as write().
    virtual bool copyWithin(std::uint64_t /*from*/, std::uint64_t /*length*/) { return false; }
    // Makes the written content the destination's, durably; false on any
    // failure, and then the destination is as it was.
    virtual bool commit() = 0;
    // The errno of the first call that failed, 0 while none did.
    virtual int error() const noexcept = 0;
    // Whether the text is only counted, as a dry run does: the writer then
    // hands over what it would have written with count(), never with write()
    // or copyWithin(), and need not make the text at all.
    virtual bool countsOnly() const noexcept { return false; }
    // Adds what the text would hold; false as write().
    virtual bool count(const TextCounts& /*counts*/) { return false; }
    // The open folder the new content is made in, for scratch files beside
    // it where the system's temporary folder takes none; -1 when there is none.
    virtual int folder() const noexcept { return -1; }
};

// A replacement being prepared, or the errno that refused it.
struct OpenedOutput {
    std::unique_ptr<OutputFile> file;
    int error = 0;
};

}  // namespace vorlix
