// SPDX-License-Identifier: MIT
#include "platform/writeback.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <stop_token>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/temporaries.h"

namespace vorlix {

ByteRange writebackRange(std::uint64_t begin, std::uint64_t end, std::uint64_t step) noexcept {
    const std::uint64_t from = begin / step * step;
    const std::uint64_t to = end / step * step;
    return to > from ? ByteRange{from, to - from} : ByteRange{};
}

void startWriteback(int fd, std::uint64_t end, std::size_t written) noexcept {
#ifdef SYNC_FILE_RANGE_WRITE
    if (end < written) return;
    const ByteRange range = writebackRange(end - written, end);
    // Without it the kernel would start only when the fsync asks, and the
    // whole file would then wait for the disk at once.
    if (range.length == 0) return;
    const int saved = errno;
    (void)::sync_file_range(fd, static_cast<off_t>(range.offset), static_cast<off_t>(range.length),
                            SYNC_FILE_RANGE_WRITE);
    errno = saved;
#else
    (void)fd;
    (void)end;
    (void)written;
#endif
}

// The thread that syncs, and what it shares with the writing thread.
class BackgroundSync::Worker {
public:
    Worker(SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {
        // Started with the cleanup's signals blocked, so they reach the thread
        // that holds the temporary.
        const CleanupSignalsDeferred deferred;
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    // Joins first: the thread uses the members.
    ~Worker() { stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // After the sync asked for last.
    void stop() noexcept {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        thread_.join();
    }

    void request() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            requested_ = true;
        }
        wake_.notify_one();
    }
    // Only once the thread has ended.
    int error() const noexcept { return error_; }

private:
    void run(const std::stop_token& stop) noexcept {
        try {
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                wake_.wait(lock, stop, [this] { return requested_; });
                // A sync asked for is made even when the stop follows at once.
                if (!requested_) return;
                requested_ = false;
                lock.unlock();
                const int result = calls_.fdatasync(fd_);
                const int error = result == 0 ? 0 : errno;
                lock.lock();
                // The first: the system reports a failed writeback only once.
                if (error_ == 0) error_ = error;
            }
        } catch (const std::bad_alloc&) {
            keep(ENOMEM);
        } catch (const std::system_error& e) {
            keep(e.code().value() != 0 ? e.code().value() : EIO);
        } catch (...) {
            keep(EIO);
        }
    }

    // A sync that could not be made fails the commit as a failed one does.
    void keep(int error) noexcept {
        if (error_ == 0) error_ = error;
    }

    SystemCalls& calls_;
    int fd_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool requested_ = false;
    int error_ = 0;
    std::jthread thread_;
};

BackgroundSync::BackgroundSync(SystemCalls& calls, std::uint64_t step) noexcept
    : calls_(calls), step_(step) {}

BackgroundSync::~BackgroundSync() { (void)finish(); }

void BackgroundSync::written(int fd, std::size_t bytes) noexcept {
    pending_ += bytes;
    if (pending_ < step_) return;
    pending_ = 0;
    try {
        if (!worker_) worker_ = std::make_unique<Worker>(calls_, fd);
        worker_->request();
    } catch (const std::exception&) {
        // No thread: the fsync at the commit does it all.
    }
}

int BackgroundSync::finish() noexcept {
    if (!worker_) return 0;
    worker_->stop();
    const int error = worker_->error();
    worker_.reset();
    pending_ = 0;
    return error;
}

}  // namespace vorlix
