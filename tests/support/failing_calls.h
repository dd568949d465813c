// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <map>
#include <string>

#include "platform/system_calls.h"

namespace vorlix::testing {

// The real system calls, but for the ones a test makes fail: each named call
// fails with its errno from its n-th use on (1 = the first), as a full disk or
// a failing device would make it.
class FailingCalls final : public SystemCalls {
public:
    enum class Call { Write, Fsync, Close, Rename };

    void failFrom(Call call, int nth, int error) { failures_[call] = {nth, error, 0}; }
    int uses(Call call) const {
        auto it = failures_.find(call);
        return it == failures_.end() ? 0 : it->second.seen;
    }

    ssize_t write(int fd, const void* data, std::size_t size) override {
        return failing(Call::Write) ? -1 : SystemCalls::write(fd, data, size);
    }
    int fsync(int fd) override { return failing(Call::Fsync) ? -1 : SystemCalls::fsync(fd); }
    int close(int fd) override {
        // A failing close still releases the descriptor, as the system's does.
        const int result = SystemCalls::close(fd);
        return failing(Call::Close) ? -1 : result;
    }
    int rename(const char* from, const char* to) override {
        return failing(Call::Rename) ? -1 : SystemCalls::rename(from, to);
    }

private:
    struct Failure {
        int nth;
        int error;
        int seen;
    };

    bool failing(Call call) {
        auto it = failures_.find(call);
        if (it == failures_.end()) return false;
        if (++it->second.seen < it->second.nth) return false;
        errno = it->second.error;
        return true;
    }

    std::map<Call, Failure> failures_;
};

}  // namespace vorlix::testing
