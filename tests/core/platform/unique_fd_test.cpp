// SPDX-License-Identifier: MIT
// A descriptor closed on the way out of a failed step keeps that step's
// reason: the user is told of the full disk, not of the close after it.
#include "platform/unique_fd.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "failing_calls.h"
#include "platform/durable_file.h"
#include "temp_dir.h"

namespace vorlix {
namespace {

using Call = testing::FailingCalls::Call;

TEST(UniqueFd, AFailingCloseKeepsTheErrnoOfTheStepBefore) {
    testing::FailingCalls calls;
    calls.failFrom(Call::Close, 1, EIO);
    {
        UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC), calls);
        ASSERT_TRUE(fd);
        errno = ENOSPC;
    }
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(calls.uses(Call::Close), 1);
}

TEST(UniqueFd, ADurableFileOnAFullDiskFailsWithTheFullDisk) {
    const testing::TempDir dir;
    const int folder = ::open(dir.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    testing::FailingCalls calls;
    calls.failFrom(Call::Write, 1, ENOSPC);
    calls.failFrom(Call::Close, 1, EIO);
    errno = 0;
    EXPECT_FALSE(writeDurableFile(calls, folder, "record", "destination=/ntbl/cond.csv\n", 0600));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_NE(::faccessat(folder, "record", F_OK, 0), 0);  // no half-written file stays
    ::close(folder);
}

}  // namespace
}  // namespace vorlix
