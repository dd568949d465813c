// SPDX-License-Identifier: MIT
#include "registration/line_reader.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "registration/processors.h"
#include "util/ascii.h"

namespace vorlix {
namespace {

// Parsing is a third of the work of reading a line; a few threads keep up
// with the caller, who reads and applies.
constexpr std::size_t kMaxWorkers = 3;
// A chunk holds at least one line, and stops taking lines past this size.
constexpr std::size_t kChunkBytes = 1 << 20;

struct Parsed {
    std::size_t begin = 0;  // the trimmed line in the chunk's text
    std::size_t end = 0;
    LineKind kind = LineKind::Skip;
    RowParse parse = RowParse::NoRow;
    CuttingRow row;
};

struct Chunk {
    std::string text;               // the lines as read, back to back
    std::vector<std::size_t> ends;  // where each line ends in `text`
    std::vector<Parsed> parsed;
    std::size_t firstNumber = 0;
    bool done = false;  // parsed; under the reader's mutex once queued
    std::exception_ptr failure;

    void clear() noexcept {
        text.clear();
        ends.clear();
        parsed.clear();
        done = false;
        failure = nullptr;
    }

    void parse() {
        parsed.resize(ends.size());
        std::size_t begin = 0;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const std::string_view raw(text.data() + begin, ends[i] - begin);
            const std::string_view line = trimView(raw);
            Parsed& p = parsed[i];
            p.begin = static_cast<std::size_t>(line.data() - text.data());
            p.end = p.begin + line.size();
            p.kind = classifyLine(line);
            p.parse = p.kind == LineKind::CuttingData ? parseCuttingRow(line, p.row) : RowParse::NoRow;
            begin = ends[i];
        }
    }
};

}  // namespace

// The caller's thread reads the source into chunks, queues them and takes
// them back in order; the workers only parse queued chunks. They share the
// queue and the chunks' flags under one mutex.
class LineReader::State {
public:
    State(LineSource& source, int workers, std::size_t linesPerChunk)
        : source_(source), linesPerChunk_(std::max<std::size_t>(linesPerChunk, 1)) {
        // From the machine, only where the formatting leaves processors to spare:
        // on two, parse threads would only take turns with the others.
        const std::size_t wanted =
            workers >= 0 ? static_cast<std::size_t>(workers) : (std::size_t{availableProcessors()} - 1) / 4;
        wantedWorkers_ = std::min(wanted, kMaxWorkers);
        ahead_ = 2 * wantedWorkers_ + 1;
    }

    ~State() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        workReady_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    bool next(ReadLine& line) {
        while (!current_ || index_ == current_->parsed.size()) {
            if (current_) spare_.push_back(std::move(current_));
            readAhead();
            if (pending_.empty()) return false;
            current_ = std::move(pending_.front());
            pending_.pop_front();
            waitParsed(*current_);
            index_ = 0;
        }
        const Parsed& p = current_->parsed[index_];
        line.number = current_->firstNumber + index_;
        line.text = std::string_view(current_->text.data() + p.begin, p.end - p.begin);
        line.kind = p.kind;
        line.parse = p.parse;
        line.row = p.row;
        ++index_;
        return true;
    }

    bool failed() const noexcept { return source_.failed(); }

private:
    // Keeps `ahead_` chunks read and queued while the source lasts.
    void readAhead() {
        while (!sourceDone_ && pending_.size() < ahead_) {
            std::unique_ptr<Chunk> chunk = takeChunk();
            while (chunk->ends.size() < linesPerChunk_ && chunk->text.size() < kChunkBytes) {
                if (!source_.nextLine(line_)) {
                    sourceDone_ = true;
                    break;
                }
                if (chunk->ends.empty()) chunk->firstNumber = source_.lineNumber();
                chunk->text.append(line_);
                chunk->ends.push_back(chunk->text.size());
            }
            if (chunk->ends.empty()) {
                spare_.push_back(std::move(chunk));
                break;
            }
            // A second chunk means a file worth the threads.
            const bool threaded = !pending_.empty() && startWorkers();
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                queue_.push_back(chunk.get());
            }
            if (threaded) workReady_.notify_one();
            pending_.push_back(std::move(chunk));
        }
    }

    // Parses here a chunk no worker has taken; else waits for its worker.
    void waitParsed(Chunk& chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto queued = std::find(queue_.begin(), queue_.end(), &chunk);
        if (queued != queue_.end()) {
            queue_.erase(queued);
            lock.unlock();
            run(chunk);
            lock.lock();
        }
        parsed_.wait(lock, [&] { return chunk.done; });
        if (chunk.failure) std::rethrow_exception(chunk.failure);
    }

    void run(Chunk& chunk) {
        try {
            chunk.parse();
        } catch (...) {
            chunk.failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            chunk.done = true;
        }
        parsed_.notify_one();
    }

    void work() {
        for (;;) {
            Chunk* chunk = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                workReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                chunk = queue_.front();
                queue_.pop_front();
            }
            run(*chunk);
        }
    }

    bool startWorkers() {
        if (!workersTried_) {
            workersTried_ = true;
            try {
                while (workers_.size() < wantedWorkers_) workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                // Fewer threads than wanted: the caller parses what they cannot.
            }
        }
        return !workers_.empty();
    }

    std::unique_ptr<Chunk> takeChunk() {
        if (spare_.empty()) return std::make_unique<Chunk>();
        std::unique_ptr<Chunk> chunk = std::move(spare_.back());
        spare_.pop_back();
        chunk->clear();
        return chunk;
    }

    LineSource& source_;
    const std::size_t linesPerChunk_;
    std::size_t wantedWorkers_ = 0;
    std::size_t ahead_ = 1;

    // The caller's thread alone.
    std::deque<std::unique_ptr<Chunk>> pending_;  // read and queued, in file order
    std::unique_ptr<Chunk> current_;
    std::size_t index_ = 0;
    std::vector<std::unique_ptr<Chunk>> spare_;
    std::string line_;
    bool sourceDone_ = false;
    bool workersTried_ = false;

    // Shared, under the mutex.
    std::mutex mutex_;
    std::condition_variable workReady_;  // a chunk was queued, or stop
    std::condition_variable parsed_;     // a chunk was parsed
    std::deque<Chunk*> queue_;           // to be parsed, in file order
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

LineReader::LineReader(LineSource& source, int workers, std::size_t linesPerChunk)
    : state_(std::make_unique<State>(source, workers, linesPerChunk)) {}

LineReader::~LineReader() = default;

bool LineReader::next(ReadLine& line) { return state_->next(line); }
bool LineReader::failed() const noexcept { return state_->failed(); }

}  // namespace vorlix
