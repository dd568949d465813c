// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <new>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pipeline/ordered_pipeline.h"

namespace vorlix {
namespace {

// Runs numbered jobs through an OrderedPipeline and checks that they come back processed, in the
// order they were pushed, and that failures reach the threads on both ends. One side, pushing or
// taking, usually runs in the thread that run() starts while the test plays the other. A producer
// ends the stream with close(), after which take() gives null once the last job is out. A failure
// takes the place of that null and is thrown from take(), push() and drain().
struct Job {
    int number = 0;
    int result = 0;
};

std::unique_ptr<Job> job(int number) { return std::make_unique<Job>(Job{number, 0}); }

// Squares, and throws for the number `failAt`.
OrderedPipeline<Job>::Process squaring(int failAt = -1) {
    // The default of -1 matches no job, because the tests number them from 0.
    return [failAt](Job& j) {
        if (j.number == failAt) throw std::bad_alloc();
        j.result = j.number * j.number;
    };
}

TEST(OrderedPipeline, GivesEveryJobBackProcessedInOrderForAnyWorkers) {
    // With zero workers there is no thread set aside for processing, so the threads that push and
    // take have to do it between them.
    for (std::size_t workers : {0u, 1u, 3u, 8u}) {
        for (std::size_t capacity : {1u, 2u, 7u}) {
            SCOPED_TRACE(::testing::Message() << workers << " workers, capacity " << capacity);
            OrderedPipeline<Job> pipeline(squaring(), capacity);
            EXPECT_EQ(pipeline.startWorkers(workers), workers);
            std::atomic<bool> producerDone = false;
            ASSERT_TRUE(pipeline.run([&] {
                for (int i = 0; i < 500; ++i) pipeline.push(job(i));
                // Set before close(), so the flag is sure to be true once take() has given null.
                producerDone = true;
                pipeline.close();
            }));
            int expected = 0;
            while (std::unique_ptr<Job> j = pipeline.take()) {
                EXPECT_EQ(j->number, expected);
                EXPECT_EQ(j->result, expected * expected);
                ++expected;
            }
            EXPECT_EQ(expected, 500);
            EXPECT_TRUE(producerDone);
            // The memory it takes never grows with the jobs.
            EXPECT_LE(pipeline.mostHeld(), capacity);
        }
    }
}

// With nothing taken, the producer stops at the capacity.
TEST(OrderedPipeline, HoldsNoMoreThanItsCapacity) {
    OrderedPipeline<Job> pipeline(squaring(), 3);
    pipeline.startWorkers(2);
    std::atomic<int> pushed = 0;
    pipeline.run([&] {
        // push() gives false once the pipeline is stopped, which ends the loop without counting
        // that job. Processed jobs take up room until they are taken, so the fourth push has to
        // wait.
        for (int i = 0; i < 100 && pipeline.push(job(i)); ++i) ++pushed;
    });
    while (pipeline.mostHeld() < 3) std::this_thread::yield();
    // Gives a producer that ignored the capacity the time to push more and be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(pushed, 3);
    EXPECT_EQ(pipeline.mostHeld(), 3u);
    // Stopping ends the producer's wait; the destructor would do the same.
    pipeline.stop();
    EXPECT_EQ(pushed, 3);
}

// A failing job must not leave a gap in the results: the taker gets the
// exception instead of the jobs after it.
TEST(OrderedPipeline, TheFirstFailureOfAJobIsRethrownWhereResultsAreTaken) {
    for (std::size_t workers : {0u, 1u, 4u}) {
        SCOPED_TRACE(workers);
        OrderedPipeline<Job> pipeline(squaring(7), 4);
        pipeline.startWorkers(workers);
        pipeline.run([&] {
            for (int i = 0; i < 1000 && pipeline.push(job(i)); ++i) {}
            pipeline.close();
        });
        int taken = 0;
        EXPECT_THROW(
            {
                while (pipeline.take()) ++taken;
            },
            std::bad_alloc);
        // The jobs 0 to 6 come before the failing one, so seven is the most that can be taken. It
        // may be fewer, because the failure can arrive before finished results are picked up.
        EXPECT_LE(taken, 7);
        EXPECT_THROW(pipeline.take(), std::bad_alloc);  // and on every later call
    }
}

// The caller that pushes learns of a worker's failure too, so it stops
// producing at once.
TEST(OrderedPipeline, AFailedJobIsRethrownToThePusher) {
    for (std::size_t workers : {0u, 2u}) {
        SCOPED_TRACE(workers);
        OrderedPipeline<Job> pipeline(squaring(3), 2);
        pipeline.startWorkers(workers);
        std::atomic<int> taken = 0;
        pipeline.run([&] {
            while (pipeline.take()) ++taken;
        });
        EXPECT_THROW(
            {
                for (int i = 0; i < 1000; ++i) pipeline.push(job(i));
            },
            std::bad_alloc);
        EXPECT_THROW(pipeline.drain(), std::bad_alloc);
        EXPECT_LE(taken, 3);
    }
}

TEST(OrderedPipeline, AFailingThreadBodyIsRethrownWhereResultsAreTaken) {
    OrderedPipeline<Job> pipeline(squaring(), 4);
    pipeline.startWorkers(2);
    pipeline.run([&] {
        for (int i = 0; i < 10; ++i) pipeline.push(job(i));
        // Thrown without close(), so the taker must be woken by the failure itself. A plain null
        // would make a broken source look like a complete one.
        throw std::runtime_error("the source broke");
    });
    int taken = 0;
    try {
        while (pipeline.take()) ++taken;
        ADD_FAILURE() << "the end came without the failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the source broke");
    }
    EXPECT_LE(taken, 10);
}

TEST(OrderedPipeline, DrainWaitsForTheTakerAndGivesTheFirstFailure) {
    OrderedPipeline<Job> pipeline(squaring(), 2);
    pipeline.startWorkers(3);
    std::vector<int> results;
    pipeline.run([&] {
        while (std::unique_ptr<Job> j = pipeline.take()) results.push_back(j->result);
    });
    for (int i = 0; i < 50; ++i) pipeline.push(job(i));
    // results has no lock. Reading it below is sound only because drain() returns after the taker
    // has stored its last result.
    pipeline.drain();
    ASSERT_EQ(results.size(), 50u);
    EXPECT_EQ(results[49], 49 * 49);

    OrderedPipeline<Job> failing(squaring(), 2);
    // No thread runs in this pipeline, so the order of the two failures is certain and the first
    // must win.
    failing.fail(std::make_exception_ptr(std::runtime_error("first")));
    failing.fail(std::make_exception_ptr(std::runtime_error("second")));
    try {
        failing.drain();
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
}

// The threads take the mask of the thread that starts them.
TEST(OrderedPipeline, ThreadsStartWithTheStartersSignalMask) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigset_t saved;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &saved), 0);
    // sigismember() gives 0 or 1 here, so -1 stands for "no job processed yet".
    std::atomic<int> seen = -1;
    OrderedPipeline<Job> pipeline(
        [&](Job&) {
            sigset_t now;
            ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
            seen = sigismember(&now, SIGTERM);
        },
        1);
    pipeline.startWorkers(1);
    // The mask is restored before the job is pushed. The worker can then see SIGTERM blocked only
    // if it inherited the mask when it was started.
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &saved, nullptr), 0);
    pipeline.push(job(1));
    // Nothing takes it: the worker alone processes it.
    while (seen == -1) std::this_thread::yield();
    EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace vorlix
