// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace vorlix {

// The words of the window's progress dialog for a long registration. These
// texts are new, so the English set holds real English.

// How far the reading of the cutting-condition file got: `read` of `size`
// bytes, in megabytes (10^6 bytes) with one decimal; without the size when it
// is 0 (unknown).
std::string progressLabel(Language lang, std::uint64_t read, std::uint64_t size);

// The caption of the button that stops the registration.
std::string_view progressCancelCaption(Language lang) noexcept;

}  // namespace vorlix
