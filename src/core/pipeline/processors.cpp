// SPDX-License-Identifier: MIT
#include "pipeline/processors.h"

#include <sched.h>
#include <thread>

namespace vorlix {

unsigned availableProcessors() noexcept {
#ifdef CPU_COUNT
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    // The machine's count, which ignores an affinity mask.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

}  // namespace vorlix
