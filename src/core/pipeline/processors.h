// SPDX-License-Identifier: MIT
#pragma once

namespace vorlix {

// The processors this process may run on, at least 1: under `taskset -c 0,1`
// two, whatever the machine has. The registration's threads are counted from it.
unsigned availableProcessors() noexcept;

}  // namespace vorlix
