// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "condition_block.h"
#include "failing_calls.h"
#include "format/condition_writer.h"
#include "registration/condition_stream.h"
#include "stream_blocks.h"

namespace vorlix {
namespace {

using stream_blocks::blocks;
using stream_blocks::expectedText;
using stream_blocks::feed;
using stream_blocks::mixedTable;
using stream_blocks::row;
using stream_blocks::sharedTable;

// What reached the condition file: every write that succeeded.
struct Written {
    std::string text;
    std::size_t writes = 0;          // tried
    std::vector<std::size_t> sizes;  // of the writes that succeeded
    std::size_t copies = 0;          // tried
};

// The condition file in memory: a write that fails from the n-th on, as a
// full disk makes it, or one that throws at the n-th, as a write that runs
// out of memory does.
class MemoryOutput final : public OutputFile {
public:
    explicit MemoryOutput(Written& written, std::size_t failFrom = 0, std::size_t throwAt = 0)
        : written_(written), failFrom_(failFrom), throwAt_(throwAt) {}
    bool write(std::string_view bytes) override {
        ++written_.writes;
        if (written_.writes == throwAt_) throw std::bad_alloc();
        if (!failCopies_ && failFrom_ != 0 && written_.writes >= failFrom_) ok_ = false;
        if (!ok_) return false;
        written_.text.append(bytes);
        written_.sizes.push_back(bytes.size());
        return true;
    }
    bool copies() const noexcept override { return copies_; }
    // Fails as a write does from the failFrom_-th copy on when failCopies_.
    bool copyWithin(std::uint64_t from, std::uint64_t length) override {
        ++written_.copies;
        if (failCopies_ && failFrom_ != 0 && written_.copies >= failFrom_) ok_ = false;
        if (from + length > written_.text.size()) ADD_FAILURE() << "a copy of bytes never written";
        if (!ok_ || from + length > written_.text.size()) return ok_ = false;
        written_.text.append(written_.text, static_cast<std::size_t>(from), static_cast<std::size_t>(length));
        return true;
    }
    bool commit() override { return ok_; }
    int error() const noexcept override { return ok_ ? 0 : ENOSPC; }

    MemoryOutput& withoutCopies() {
        copies_ = false;
        return *this;
    }
    MemoryOutput& failingCopies() {
        failCopies_ = true;
        return *this;
    }

private:
    Written& written_;
    std::size_t failFrom_;
    std::size_t throwAt_;
    bool ok_ = true;
    bool copies_ = true;
    bool failCopies_ = false;
};

TEST(ConditionStream, WritesTheBytesOfTheBlockWriterForAnyThreadsAndPieces) {
    const CalcTable table = mixedTable();
    const std::vector<ConditionBlock> all = blocks();
    const std::string expected = expectedText(all, table);
    constexpr std::size_t kAll = std::size_t{32} << 20;
    struct Case {
        int workers;
        std::size_t recordsPerUnit;
        std::size_t rowMemory;  // bytes; below a block's rows the rest is spilled and read back
        bool runs;
    };
    const Case cases[] = {{0, 2, kAll, false},        {0, 4096, kAll, false},    {1, 3, kAll, false},
                          {3, 1, kAll, false},        {3, 50, kAll, true},       {-1, 4096, kAll, false},
                          {0, 7, 0, false},           {0, 4096, 24 * 100, true}, {3, 50, 24 * 700, false},
                          {-1, 4096, 24 * 5000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.workers << " workers, " << c.recordsPerUnit << " records, "
                                          << c.rowMemory << " bytes of rows" << (c.runs ? ", runs" : ""));
        Written out;
        {
            ConditionStream stream(table, {c.workers, c.recordsPerUnit, c.rowMemory});
            stream.open(std::make_unique<MemoryOutput>(out));
            feed(stream, all, c.runs);
            ASSERT_TRUE(stream.finish());
            EXPECT_EQ(stream.error(), 0);
        }
        ASSERT_EQ(out.text.size(), expected.size());
        EXPECT_TRUE(out.text == expected);  // 3 MB: no dump of both on failure
    }
}

// Records that the file already holds for an earlier work material of the
// block, or for an earlier column with the same factors, are copied within
// the file where it takes copies: the same bytes for any threads, pieces and
// memory, and nothing copied from a block too small or a file without copies.
TEST(ConditionStream, CopiesTheRecordsItAlreadyWroteAndWritesTheSameBytes) {
    const std::vector<ConditionBlock> all = blocks();  // several have two names
    constexpr std::size_t kAll = std::size_t{32} << 20;
    constexpr std::size_t kNever = std::size_t{1} << 40;
    struct Case {
        int workers;
        std::size_t recordsPerUnit;
        std::size_t rowMemory;
        std::size_t copyRows;
        bool fileCopies;
    };
    const Case cases[] = {{0, 4096, kAll, 1, true},   {3, 7, kAll, 1, true},
                          {1, 50, 24 * 100, 1, true}, {-1, 4096, kAll, 1024, true},
                          {0, 1, 24 * 700, 2, true},  {3, 4096, kAll, kNever, true},
                          {3, 50, kAll, 1, false}};
    for (const bool shared : {false, true}) {
        const CalcTable table = shared ? sharedTable() : mixedTable();
        const std::string expected = expectedText(all, table);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << (shared ? "shared" : "mixed") << " columns, " << c.workers << " workers, "
                         << c.recordsPerUnit << " records, " << c.rowMemory << " bytes of rows, copies from "
                         << c.copyRows << " rows" << (c.fileCopies ? "" : ", a file without copies"));
            Written out;
            {
                StreamOptions options{c.workers, c.recordsPerUnit, c.rowMemory};
                options.copyRows = c.copyRows;
                ConditionStream stream(table, options);
                auto file = std::make_unique<MemoryOutput>(out);
                if (!c.fileCopies) file->withoutCopies();
                stream.open(std::move(file));
                feed(stream, all);
                ASSERT_TRUE(stream.finish());
            }
            ASSERT_EQ(out.text.size(), expected.size());
            EXPECT_TRUE(out.text == expected);
            if (!c.fileCopies || c.copyRows == kNever) {
                EXPECT_EQ(out.copies, 0u);
            } else if (shared) {
                // Per block from the smallest copied one on: columns 2, 3 (cal), 4, 5 (nc), then the second
                // name's.
                EXPECT_GE(out.copies, c.copyRows == 1 ? 6u * all.size() : 6u);
            } else {
                // Only the second names of the blocks of 3 and 700 rows.
                EXPECT_EQ(out.copies, c.copyRows <= 3 ? 8u : c.copyRows <= 700 ? 4u : 0u);
            }
        }
    }
}

TEST(ConditionStream, AFailedCopyIsReportedAndStopsTheWriting) {
    const CalcTable table = sharedTable();
    for (int workers : {0, 3}) {
        SCOPED_TRACE(workers);
        Written out;
        ConditionStream stream(table, {workers, 100});
        auto file = std::make_unique<MemoryOutput>(out, 2);
        file->failingCopies();
        stream.open(std::move(file));
        stream.appendNames("WORK_MAT,A,B");
        for (std::size_t i = 0; i < 5000; ++i) stream.addRow(row(i));
        stream.closeBlock();
        EXPECT_FALSE(stream.finish());
        EXPECT_EQ(stream.error(), ENOSPC);
        EXPECT_EQ(out.copies, 2u);  // nothing is copied after the failure
        const std::size_t size = out.text.size();
        EXPECT_FALSE(stream.closeBlock());
        EXPECT_EQ(out.text.size(), size);
    }
}

// The first group of a block is formatted and written while its rows are
// still read; everything else of the block waits for its last row.
TEST(ConditionStream, TheFirstGroupIsWrittenWhileRowsStillCome) {
    const CalcTable table = mixedTable();
    constexpr std::size_t kRows = 3000;  // some 200 kB of nc-cond records
    Written out;
    ConditionStream stream(table, {0, 100});
    stream.open(std::make_unique<MemoryOutput>(out));
    stream.appendNames("WORK_MAT,A");
    for (std::size_t i = 0; i < kRows; ++i) stream.addRow(row(i));
    ASSERT_GT(out.writes, 0u);
    EXPECT_EQ(out.text.rfind("[COND]\r\nwork-mat=A\r\nprcscls=4\r\n", 0), 0u);
    EXPECT_EQ(out.text.find("cal-cond,"), std::string::npos);
    // Its names are in use now: a new work-material line must close it first.
    EXPECT_THROW(stream.appendNames("WORK_MAT,B"), std::logic_error);
    ASSERT_TRUE(stream.closeBlock());
    ASSERT_TRUE(stream.finish());
    ConditionBlock whole{{"A"}, {}};
    for (std::size_t i = 0; i < kRows; ++i) whole.cuttingRows.push_back(row(i));
    EXPECT_EQ(out.text, expectedText({whole}, table));
}

TEST(ConditionStream, OnlyCompleteBlocksAreWrittenAndNothingBeforeTheOpen) {
    const CalcTable table = mixedTable();
    Written out;
    ConditionStream stream(table, {2, 5});
    EXPECT_FALSE(stream.blockComplete());
    stream.appendNames("WORK_MAT,\"dropped\",A,B");
    EXPECT_TRUE(stream.hasNames());
    EXPECT_FALSE(stream.hasRows());
    for (std::size_t i = 0; i < 40; ++i) stream.addRow(row(i));  // before the open: only held
    EXPECT_TRUE(stream.blockComplete());
    stream.open(std::make_unique<MemoryOutput>(out));
    EXPECT_EQ(out.writes, 0u);
    ASSERT_TRUE(stream.closeBlock());
    stream.appendNames("WORK_MAT,NO ROWS");
    ASSERT_TRUE(stream.closeBlock());  // names without rows: dropped
    stream.addRow(row(1));
    ASSERT_TRUE(stream.closeBlock());  // rows without names: dropped
    ASSERT_TRUE(stream.finish());
    ConditionBlock first{{"A", "B"}, {}};
    for (std::size_t i = 0; i < 40; ++i) first.cuttingRows.push_back(row(i));
    EXPECT_EQ(out.text, expectedText({first}, table));
}

// Only units are held, never the output: a block of thousands of rows goes
// out in writes of 64 KiB, whole multiples of it at 64 KiB offsets (the
// kernel then keeps the file in large pages), and only the last is shorter.
TEST(ConditionStream, WritesInPiecesOfBoundedSizeOnLargeBoundaries) {
    constexpr std::size_t kAlign = 64 * 1024;
    const CalcTable table = mixedTable();
    for (std::size_t recordsPerUnit : {100u, 4096u}) {
        SCOPED_TRACE(recordsPerUnit);
        Written out;
        {
            ConditionStream stream(table, {2, recordsPerUnit});
            stream.open(std::make_unique<MemoryOutput>(out));
            feed(stream, {blocks()[7]});
            ASSERT_TRUE(stream.finish());
        }
        ASSERT_GT(out.sizes.size(), 10u);
        for (std::size_t i = 0; i + 1 < out.sizes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(out.sizes[i] % kAlign, 0u);
            EXPECT_LE(out.sizes[i], recordsPerUnit * 100 + kAlign);  // a unit of records under 100 bytes
        }
        EXPECT_GT(out.sizes.back(), 0u);
        EXPECT_LE(out.sizes.back(), kAlign);
    }
}

TEST(ConditionStream, AFailedWriteIsReportedAndStopsTheWriting) {
    const CalcTable table = mixedTable();
    for (int workers : {0, 3}) {
        SCOPED_TRACE(workers);
        Written out;
        ConditionStream stream(table, {workers, 10});
        stream.open(std::make_unique<MemoryOutput>(out, 3));
        stream.appendNames("WORK_MAT,A");
        for (std::size_t i = 0; i < 5000; ++i) stream.addRow(row(i));  // over a megabyte
        stream.closeBlock();  // true or false, as far as the writing has come
        EXPECT_FALSE(stream.finish());
        EXPECT_FALSE(stream.closeBlock());
        EXPECT_EQ(out.writes, 3u);  // nothing is written after the failure
    }
}

// The rows in memory never take more than the stream allows, across blocks
// too: the rest waits in the scratch file, and the bytes stay the same.
TEST(ConditionStream, HoldsNoMoreRowsInMemoryThanAllowed) {
    const CalcTable table = mixedTable();
    std::vector<ConditionBlock> all = blocks();
    const std::string expected = expectedText(all, table);
    struct Case {
        std::size_t rowMemory;
        std::size_t most;  // bytes of rows held at most
    };
    // 9000 rows of the largest block in pieces of up to 4096; 1000 allowed: pieces of 8 to 512 fit.
    const Case cases[] = {{std::size_t{32} << 20, 0}, {24 * 1000, 24 * 1000}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowMemory);
        for (int workers : {0, 3}) {
            Written out;
            ConditionStream stream(table, {workers, 50, c.rowMemory});
            stream.open(std::make_unique<MemoryOutput>(out));
            feed(stream, all);
            ASSERT_TRUE(stream.finish());
            EXPECT_TRUE(out.text == expected);
            const std::size_t most = stream.counts().mostRowMemory;
            if (c.most == 0 && c.rowMemory != 0) {
                EXPECT_GE(most, 24u * 9000);  // the largest block all in memory
            } else {
                EXPECT_LE(most, c.most);
                EXPECT_GE(most, c.most / 2);
            }
        }
    }
}

// Rows beyond the memory that cannot be put in a scratch file, or read back
// from it, fail the writing with the reason, and nothing more is written.
TEST(ConditionStream, ASpillThatFailsStopsTheWritingWithItsError) {
    using Call = testing::FailingCalls::Call;
    const CalcTable table = mixedTable();
    struct Case {
        const char* name;
        Call call;
        int nth;
        int error;
    };
    const Case cases[] = {
        {"no unnamed file anywhere", Call::OpenUnnamed, 1, EOPNOTSUPP},
        {"scratch disk full", Call::Write, 2, ENOSPC},
        {"read back fails", Call::Read, 1, EIO},
    };
    for (const Case& c : cases) {
        for (int workers : {0, 3}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << workers << " workers");
            testing::FailingCalls calls;
            calls.failFrom(c.call, c.nth, c.error);
            Written out;
            ConditionStream stream(table, {workers, 50, 24 * 1000, &calls});
            stream.open(std::make_unique<MemoryOutput>(out));
            stream.appendNames("WORK_MAT,A");
            for (std::size_t i = 0; i < 40000; ++i) stream.addRow(row(i));  // five buffers of spill
            EXPECT_FALSE(stream.closeBlock());
            EXPECT_FALSE(stream.finish());
            EXPECT_EQ(stream.error(), c.error);
            // The failure came while the first group was streamed: no later group went out.
            EXPECT_EQ(out.text.find("#cal-cond"), std::string::npos);
        }
    }
}

// A write that throws, at any unit and on either thread, reaches the caller
// instead of ending the process or passing for a short file.
TEST(ConditionStream, AThrowingWriteIsRethrownToTheCaller) {
    const CalcTable table = mixedTable();
    struct Case {
        int workers;
        std::size_t throwAt;
    };
    for (const Case c : {Case{0, 1}, Case{0, 4}, Case{3, 1}, Case{3, 4}, Case{3, 9}}) {
        SCOPED_TRACE(::testing::Message() << c.workers << " workers, write " << c.throwAt);
        Written out;
        ConditionStream stream(table, {c.workers, 10});
        stream.open(std::make_unique<MemoryOutput>(out, 0, c.throwAt));
        EXPECT_THROW(
            {
                feed(stream, blocks());
                stream.finish();
            },
            std::bad_alloc);
        EXPECT_LE(out.sizes.size(), c.throwAt - 1);
    }
}

// The condition file that the CAM system reads is slow to write: the
// stream then waits, and holds no more pieces of work than its threads use.
TEST(ConditionStream, HoldsBoundedWorkWhateverTheOutput) {
    const CalcTable table = mixedTable();
    class SlowOutput final : public OutputFile {
    public:
        bool write(std::string_view) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return true;
        }
        bool commit() override { return true; }
        int error() const noexcept override { return 0; }
    };
    for (int workers : {0, 3}) {
        SCOPED_TRACE(workers);
        ConditionStream stream(table, {workers, 50});
        stream.open(std::make_unique<SlowOutput>());
        stream.appendNames("WORK_MAT,A,B");
        for (std::size_t i = 0; i < 3000; ++i) stream.addRow(row(i));  // some 700 units
        ASSERT_TRUE(stream.closeBlock());
        ASSERT_TRUE(stream.finish());
        const std::size_t threads = static_cast<std::size_t>(workers) + 1;
        EXPECT_LE(stream.counts().units, 2 * threads + 8);
    }
    // Closed blocks are freed, or a few kept for reuse, once written.
    for (int workers : {0, 3}) {
        SCOPED_TRACE(workers);
        ConditionStream stream(table, {workers, 8});
        stream.open(std::make_unique<SlowOutput>());
        for (std::size_t i = 0; i < 3000; ++i) {
            stream.appendNames("WORK_MAT,M" + std::to_string(i));
            stream.addRow(row(i));
            ASSERT_TRUE(stream.closeBlock());
        }
        ASSERT_TRUE(stream.finish());
        EXPECT_LE(stream.counts().mostBlocks, 300u);
    }
    // A unit that spans hundreds of blocks frees them all at once; only a
    // few are kept.
    for (int workers : {0, 3}) {
        SCOPED_TRACE(workers);
        ConditionStream stream(table, {workers, 4096});
        stream.open(std::make_unique<SlowOutput>());
        for (std::size_t i = 0; i < 3000; ++i) {
            stream.appendNames("WORK_MAT,M" + std::to_string(i));
            stream.addRow(row(i));
            ASSERT_TRUE(stream.closeBlock());
        }
        ASSERT_TRUE(stream.finish());
        EXPECT_LE(stream.counts().blocks, 65u);
    }
}

}  // namespace
}  // namespace vorlix
