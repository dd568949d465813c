// SPDX-License-Identifier: MIT
// The condition stream on a full disk and a failing scratch file: the
// writing stops where the failure is, with the failure's own reason.
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>

#include "calc/calc_table.h"
#include "failing_calls.h"
#include "registration/condition_stream.h"

namespace vorlix {
namespace {

// The condition file in memory; a full disk from its n-th write on.
class FullingOutput final : public OutputFile {
public:
    FullingOutput(std::string& text, std::size_t& writes, std::size_t failFrom = 0)
        : text_(text), writes_(writes), failFrom_(failFrom) {}
    bool write(std::string_view bytes) override {
        ++writes_;
        if (failFrom_ != 0 && writes_ >= failFrom_) ok_ = false;
        if (ok_) text_.append(bytes);
        return ok_;
    }
    bool commit() override { return ok_; }
    int error() const noexcept override { return ok_ ? 0 : ENOSPC; }

private:
    std::string& text_;
    std::size_t& writes_;
    std::size_t failFrom_;
    bool ok_ = true;
};

// Column 1 in both groups, column 3 in nc-cond only, column 6 in cal-cond only.
CalcTable table() {
    CalcTable t;
    for (int c : {1, 3, 6}) {
        CalcColumn& col = t.column(c);
        col.processClass = kProcessClassOfColumn[static_cast<std::size_t>(c - 1)];
        col.ncRowsComplete = c != 6 ? 1 : 0;
        col.calRowsComplete = c != 3 ? 1 : 0;
        for (std::size_t r = 0; r < col.values.size(); ++r)
            col.values[r] = 0.05 * static_cast<double>(r + static_cast<std::size_t>(c));
    }
    return t;
}

CuttingRow row(std::size_t i) {
    return {1.0 + 0.125 * static_cast<double>(i % 97), static_cast<std::int32_t>(500 + i % 3001),
            10.5 + static_cast<double>(i % 1000)};
}

// The last read of spilled rows fails: no later spill write fails after it
// to tell, so the writing must stop with that read's own reason, and none of
// the rows it did not get goes out.
TEST(StreamFailure, TheLastReadBackOfSpilledRowsFailsWithItsError) {
    using Call = testing::FailingCalls::Call;
    const CalcTable calc = table();
    const auto run = [&](testing::FailingCalls& calls, std::string& text) {
        std::size_t writes = 0;
        ConditionStream stream(calc, {0, 50, 24 * 1000, &calls});
        stream.open(std::make_unique<FullingOutput>(text, writes));
        stream.appendNames("WORK_MAT,A");
        for (std::size_t i = 0; i < 40000; ++i) stream.addRow(row(i));  // five buffers of spill
        const bool closed = stream.closeBlock();
        const bool finished = stream.finish();
        return std::make_tuple(closed, finished, stream.error());
    };
    testing::FailingCalls counting;
    counting.failFrom(Call::Read, 1 << 30, EIO);
    std::string whole;
    ASSERT_EQ(run(counting, whole), std::make_tuple(true, true, 0));
    const int reads = counting.uses(Call::Read);
    ASSERT_GT(reads, 1);
    testing::FailingCalls calls;
    calls.failFrom(Call::Read, reads, EIO);
    std::string text;
    EXPECT_EQ(run(calls, text), std::make_tuple(false, false, EIO));
    EXPECT_LT(text.size(), whole.size());
    EXPECT_EQ(whole.compare(0, text.size(), text), 0);
}

// Without threads the block whose write failed already says so: a
// registration on a full disk stops at that block, not after reading the
// rest of a large file for nothing.
TEST(StreamFailure, TheBlockWhoseWriteFailedSaysSoWithoutThreads) {
    const CalcTable calc = table();
    std::string text;
    std::size_t writes = 0;
    ConditionStream stream(calc, {0, 10});
    stream.open(std::make_unique<FullingOutput>(text, writes, 3));
    stream.appendNames("WORK_MAT,A");
    for (std::size_t i = 0; i < 5000; ++i) stream.addRow(row(i));  // over a megabyte
    EXPECT_FALSE(stream.closeBlock());
    EXPECT_EQ(stream.error(), ENOSPC);
    EXPECT_EQ(writes, 3u);
}

}  // namespace
}  // namespace vorlix
