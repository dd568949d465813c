// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sched.h>

#include "pipeline/processors.h"

namespace vorlix {
namespace {

// The machine's count would start a worker for every processor even under
// `taskset -c 0,1`; the affinity mask is what counts.
TEST(Processors, CountsTheProcessorsThisThreadMayUse) {
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(availableProcessors(), static_cast<unsigned>(CPU_COUNT(&saved)));

    std::size_t first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned counted = availableProcessors();
    ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(counted, 1u);
}

}  // namespace
}  // namespace vorlix
