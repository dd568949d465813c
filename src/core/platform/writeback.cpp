// SPDX-License-Identifier: MIT
#include "platform/writeback.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vorlix {

ByteRange writebackRange(std::uint64_t begin, std::uint64_t end, std::uint64_t step) noexcept {
    const std::uint64_t from = begin / step * step;
    const std::uint64_t to = end / step * step;
    return to > from ? ByteRange{from, to - from} : ByteRange{};
}

void startWriteback(int fd, std::size_t written) noexcept {
#ifdef SYNC_FILE_RANGE_WRITE
    const int saved = errno;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end >= 0 && static_cast<std::uint64_t>(end) >= written) {
        const auto to = static_cast<std::uint64_t>(end);
        const ByteRange range = writebackRange(to - written, to);
        // Without it the kernel would start only when the fsync asks, and the
        // whole file would then wait for the disk at once.
        if (range.length != 0)
            (void)::sync_file_range(fd, static_cast<off_t>(range.offset), static_cast<off_t>(range.length),
                                    SYNC_FILE_RANGE_WRITE);
    }
    errno = saved;
#else
    (void)fd;
    (void)written;
#endif
}

}  // namespace vorlix
