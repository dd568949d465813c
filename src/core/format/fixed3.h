// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlix {

// Room putFixed3 needs after its pointer: 1e308 has 309 digits, then sign,
// point and decimals.
inline constexpr std::size_t kFixed3Room = 330;
// Room putInt32 needs after its pointer.
inline constexpr std::size_t kInt32Room = 16;

// Writes `value` as printf "%.3f" writes it in the "C" locale, whatever the
// process locale is, and returns the end of what it wrote. `out` must have
// kFixed3Room bytes of room; bytes past the returned end may be overwritten.
char* putFixed3(char* out, double value) noexcept;

// Writes `value` as printf "%d" does; `out` must have kInt32Room bytes of room.
char* putInt32(char* out, std::int32_t value) noexcept;

}  // namespace vorlix
