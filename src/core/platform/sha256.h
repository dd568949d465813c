// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace vorlix {

// SHA-256 of the bytes fed in order, whatever the pieces: a kept version's
// bytes cannot be changed to others of the same sum, not even on purpose.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes) noexcept;
    // The sum as 64 lower-case hexadecimal digits; the state is used up.
    std::string hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vorlix
