// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "failing_calls.h"

// Counted by the umask of the replacement's tests (defined in replacement_file_test.cpp).
extern std::atomic<int> umaskCalls;

// What the tests of the replacement share.
namespace vorlix::testing {

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

inline bool isOurTemporary(const std::string& name) {
    static const std::regex pattern(R"(\.vorlix-[A-Za-z0-9]{6}\.tmp)");
    return std::regex_match(name, pattern);
}

// Sets the umask for one test.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

// The old file as another user's: its owner reads as someone else.
class ForeignOldFile : public FailingCalls {
public:
    explicit ForeignOldFile(std::string name) : name_(std::move(name)) {}
    int fstatat(int folder, const char* path, struct stat* st, int flags) override {
        const int result = FailingCalls::fstatat(folder, path, st, flags);
        if (result == 0 && name_ == path) st->st_uid = ::geteuid() + 1;
        return result;
    }

private:
    std::string name_;
};

}  // namespace vorlix::testing
