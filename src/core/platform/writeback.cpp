// SPDX-License-Identifier: MIT
#include "platform/writeback.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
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

void startWriteback(int fd, std::size_t written) noexcept {
#ifdef SYNC_FILE_RANGE_WRITE
    const int saved = errno;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end >= 0 && static_cast<std::uint64_t>(end) >= written) {
        const auto to = static_cast<std::uint64_t>(end);
        const ByteRange range = writebackRange(to - written, to);
        // Without it the kernel would start only when the fsync asks, and the
        // whole file would then wait for the disk at once.
        if (range.length != 0)
            (void)::sync_file_range(fd, static_cast<off_t>(range.offset), static_cast<off_t>(range.length),
                                    SYNC_FILE_RANGE_WRITE);
    }
    errno = saved;
#else
    (void)fd;
    (void)written;
#endif
}

class BackgroundSync::Worker {
public:
    Worker(SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {
        // Started with the cleanup's signals blocked, so they reach the thread
        // that holds the temporary.
        const CleanupSignalsDeferred deferred;
        thread_ = std::thread([this] { run(); });
    }
    ~Worker() { stop(); }

    void stop() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void request() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            requested_ = true;
        }
        wake_.notify_one();
    }
    int error() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return error_;
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || requested_; });
            // A sync asked for is made even when the stop follows at once.
            if (!requested_) return;
            requested_ = false;
            lock.unlock();
            const int result = calls_.fdatasync(fd_);
            const int error = result == 0 ? 0 : errno;
            lock.lock();
            if (error_ == 0) error_ = error;
        }
    }

    SystemCalls& calls_;
    int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    int error_ = 0;
    std::thread thread_;
};

void BackgroundSync::written(int fd, std::size_t bytes) noexcept {
    pending_ += bytes;
    if (pending_ < step_) return;
    pending_ = 0;
    if (worker_ == nullptr) {
        try {
            worker_ = new Worker(calls_, fd);
        } catch (const std::exception&) {
            return;  // no thread: the fsync at the commit does it all
        }
    }
    try {
        worker_->request();
    } catch (const std::system_error&) {}
}

int BackgroundSync::finish() noexcept {
    if (worker_ == nullptr) return 0;
    worker_->stop();  // after the sync asked for last
    const int error = worker_->error();
    delete worker_;
    worker_ = nullptr;
    pending_ = 0;
    return error;
}

}  // namespace vorlix
