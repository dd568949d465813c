// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <utility>

#include "platform/system_calls.h"

namespace vorlix {

// One open descriptor, closed through the seam it came from when the owner goes.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd, SystemCalls& calls = SystemCalls::real()) noexcept : fd_(fd), calls_(&calls) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()), calls_(other.calls_) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.fd_);
            other.fd_ = -1;
            calls_ = other.calls_;
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the one held, keeping errno as it was: a close is no step that fails here.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) {
            const int saved = errno;
            calls_->close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
    SystemCalls* calls_ = &SystemCalls::real();
};

}  // namespace vorlix
