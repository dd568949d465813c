// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace vorlix {

// The system calls that write and replace files, behind one seam so that tests
// can make any of them fail the way a full or failing disk does.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);

    // The calls as the system makes them.
    static SystemCalls& real();
};

}  // namespace vorlix
