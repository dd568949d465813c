// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vorlix {

// Jobs processed on worker threads and taken back in the order they were
// pushed. At most `capacity` jobs are held at once (queued, being processed,
// or processed and not yet taken): push() waits for room, processing queued
// jobs itself meanwhile, and take() processes the next job itself when no
// worker has begun it, so the pipeline runs with no worker at all. The first
// exception of a job, of a thread body (run()) or handed to fail() is
// rethrown by every later push() and take(). The destructor stops and joins
// every thread; what was not taken is dropped.
//
// Threads take the signal mask of the thread that starts them: start them
// with the signals blocked that they must never handle.
template <typename Job>
class OrderedPipeline {
public:
    using Process = std::function<void(Job&)>;

    OrderedPipeline(Process process, std::size_t capacity)
        : process_(std::move(process)), capacity_(std::max<std::size_t>(capacity, 1)) {}
    ~OrderedPipeline() { stop(); }
    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    // Starts up to `workers` threads that process queued jobs; the number
    // started, fewer when the system has no more threads to give.
    std::size_t startWorkers(std::size_t workers) {
        std::size_t started = 0;
        for (; started < workers; ++started)
            if (!run([this] { work(); })) break;
        return started;
    }

    // Runs `body` on a thread of its own (one that pushes, or one that
    // takes); an exception it throws becomes the pipeline's failure. False
    // when no thread could be started.
    bool run(std::function<void()> body) {
        try {
            threads_.emplace_back([this, body = std::move(body)] { guarded(body); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    // Queues `job`; false when the pipeline is stopping and the job is dropped.
    bool push(std::unique_ptr<Job> job) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (failure_) std::rethrow_exception(failure_);
            if (stopping_) return false;
            if (held_.size() < capacity_) break;
            if (!helpOne(lock)) room_.wait(lock);
        }
        held_.push_back(Entry{std::move(job)});
        queued_.push_back(&held_.back());
        mostHeld_ = std::max(mostHeld_, held_.size());
        lock.unlock();
        work_.notify_one();
        ready_.notify_all();
        return true;
    }

    // No job follows: take() ends after the last one, and the workers end
    // once none is queued.
    void close() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        wakeAll();
    }

    // The next job in push order, processed; nothing once the pipeline is
    // closed and empty, or stopping.
    std::unique_ptr<Job> take() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (failure_) std::rethrow_exception(failure_);
            if (stopping_) return nullptr;
            if (held_.empty()) {
                if (closed_) return nullptr;
                ready_.wait(lock);
                continue;
            }
            Entry& front = held_.front();
            if (front.state == State::Queued) {
                // Queued in push order, so it heads the queue.
                helpOne(lock);
                continue;
            }
            if (front.state == State::Running) {
                ready_.wait(lock);
                continue;
            }
            std::unique_ptr<Job> job = std::move(front.job);
            held_.pop_front();
            lock.unlock();
            room_.notify_one();
            return job;
        }
    }

    // Closes the pipeline, waits until every thread has ended (a thread that
    // takes, after the last job), and rethrows the pipeline's failure.
    void drain() {
        close();
        for (std::jthread& t : threads_) t.join();
        threads_.clear();
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failure_) std::rethrow_exception(failure_);
    }

    // Makes `failure` the pipeline's, unless it has one already.
    void fail(std::exception_ptr failure) noexcept {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::move(failure);
        }
        wakeAll();
    }

    // Ends every wait, stops the threads and joins them.
    void stop() noexcept {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wakeAll();
        threads_.clear();
    }

    // The most jobs held at once so far; never above the capacity.
    std::size_t mostHeld() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return mostHeld_;
    }

private:
    enum class State { Queued, Running, Done };
    struct Entry {
        std::unique_ptr<Job> job;
        State state = State::Queued;
    };

    void wakeAll() noexcept {
        work_.notify_all();
        ready_.notify_all();
        room_.notify_all();
    }

    void guarded(const std::function<void()>& body) noexcept {
        try {
            body();
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // Processes the oldest queued job here; false when none is queued.
    bool helpOne(std::unique_lock<std::mutex>& lock) {
        if (queued_.empty()) return false;
        Entry& entry = *queued_.front();
        queued_.pop_front();
        entry.state = State::Running;
        lock.unlock();
        std::exception_ptr failure;
        try {
            process_(*entry.job);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // A deque keeps its other elements in place: `entry` still stands.
        entry.state = State::Done;
        if (failure && !failure_) {
            failure_ = std::move(failure);
            work_.notify_all();
            room_.notify_all();
        }
        // Only the thread that takes waits for a job to be done.
        ready_.notify_all();
        return true;
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stopping_ || failure_ || closed_ || !queued_.empty(); });
            if (stopping_ || failure_ || (closed_ && queued_.empty())) return;
            helpOne(lock);
        }
    }

    const Process process_;
    const std::size_t capacity_;

    mutable std::mutex mutex_;
    std::condition_variable work_;   // a job was queued; the end, a failure or stop
    std::condition_variable ready_;  // a job was queued or processed; the end, a failure or stop
    std::condition_variable room_;   // a job was taken; a failure or stop
    std::deque<Entry> held_;         // in push order
    std::deque<Entry*> queued_;      // not yet begun, in push order
    std::size_t mostHeld_ = 0;
    std::exception_ptr failure_;
    bool closed_ = false;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;  // joined by stop(), before anything above goes
};

}  // namespace vorlix
