// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlix {

// The user's private folder of this program, made when missing:
// $XDG_STATE_HOME/vorlix (an absolute XDG_STATE_HOME only), else
// ~/.local/state/vorlix with the home from HOME, else from the password
// database; with `sub`, a plain name, the folder of that name inside it.
// Every folder it makes is 0700, missing parents included. "vorlix" and `sub`
// must be real folders of the user's own, never a link or a folder another
// user could have made first, and are tightened to 0700. Nothing when no such
// folder can be had.
std::optional<std::string> stateFolder(std::string_view sub = {});

}  // namespace vorlix
