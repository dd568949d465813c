// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlix {

inline constexpr std::size_t kJisRows = 84;
inline constexpr std::size_t kJisCells = 94;

// The code point of each JIS X 0208 character, row by row (row 1 cell 1
// first); 0 where a cell holds none.
extern const std::uint16_t kJisX0208[kJisRows * kJisCells];

}  // namespace vorlix
