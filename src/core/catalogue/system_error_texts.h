// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "catalogue/catalogue.h"

namespace vorlix {

// What the system said when it refused (an errno), in the user's language:
// the system's own text in English; in Japanese the errors a user can meet
// (a full disk, no permission, a missing file, a failing device...) in
// Japanese, any other by its number with the system's text. Empty for 0.
std::string systemErrorText(Language lang, int error);

}  // namespace vorlix
