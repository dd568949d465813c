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
#include <utility>
#include <vector>

#include "fields/file_text.h"
#include "platform/temporaries.h"
#include "registration/processors.h"
#include "util/ascii.h"

namespace vorlix {
namespace {

// Parsing a line takes about as long as reading it; three parsing threads
// keep well ahead of the one that reads.
constexpr std::size_t kMaxWorkers = 3;
// A chunk holds at least one line, and stops taking lines past this size.
constexpr std::size_t kChunkBytes = 1 << 20;

// A line that does something else than give a row or nothing.
struct Special {
    std::size_t index = 0;       // of the line in the chunk
    std::size_t rowsBefore = 0;  // rows of the chunk before it
    std::size_t begin = 0;       // the trimmed line in the chunk's text
    std::size_t end = 0;
    LineKind kind = LineKind::Skip;
    RowParse parse = RowParse::NoRow;
    std::size_t notesBefore = 0;  // notes of the chunk before this line's
    std::size_t notesEnd = 0;     // and after them
};

// Notes a chunk keeps; past them the collector they go to is full, as a
// collector keeps no more than this.
constexpr std::size_t kChunkNotes = NoteCollector::kDefaultLimit;

struct Chunk {
    std::string text;                    // the lines as read, back to back
    std::vector<std::size_t> ends;       // where each line ends in `text`
    std::vector<CuttingRow> rows;        // of its cutting-data lines, in order
    std::vector<Special> specials;       // in order
    std::vector<ReadingNote> notes;      // of its lines, in order, at most kChunkNotes
    std::size_t notesLeftOut = 0;        // counted past those
    std::vector<ReadingNote> lineNotes;  // of the line being parsed
    std::size_t firstNumber = 0;
    bool done = false;  // parsed; under the reader's mutex once queued
    std::exception_ptr failure;

    void clear() noexcept {
        text.clear();
        ends.clear();
        rows.clear();
        specials.clear();
        notes.clear();
        notesLeftOut = 0;
        done = false;
        failure = nullptr;
    }

    void parse() {
        rows.reserve(ends.size());
        std::size_t begin = 0;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            std::string_view raw(text.data() + begin, ends[i] - begin);
            begin = ends[i];
            const std::size_t number = firstNumber + i;
            // «<BOM>TOOL_TYPE,ball»: the mark of a "CSV UTF-8" export is no part of the line.
            if (number == 1) raw = skipByteOrderMark(raw);
            const std::string_view line = trimView(raw);
            const LineKind kind = classifyLine(line);
            if (kind == LineKind::Skip) continue;
            RowParse parse = RowParse::NoRow;
            lineNotes.clear();
            if (kind == LineKind::CuttingData) {
                CuttingRow row;
                parse = parseCuttingRow(line, row, number, lineNotes);
                if (parse == RowParse::Row) rows.push_back(row);
            } else {
                noteCuttingLine(line, kind, parse, number, lineNotes);
            }
            const std::size_t notesBefore = notes.size();
            keepNotes();
            if (kind == LineKind::CuttingData && parse != RowParse::UnbalancedQuote) continue;
            const auto at = static_cast<std::size_t>(line.data() - text.data());
            specials.push_back(
                {i, rows.size(), at, at + line.size(), kind, parse, notesBefore, notes.size()});
        }
    }

private:
    void keepNotes() {
        for (ReadingNote& note : lineNotes) {
            if (notes.size() < kChunkNotes)
                notes.push_back(std::move(note));
            else
                ++notesLeftOut;
        }
    }
};

}  // namespace

// One reader thread fills chunks from the source, a few workers parse them,
// and the caller takes them back in file order and returns them empty. They
// share the chunk lists and flags under one mutex; only the reader touches
// the source until it is done. A small file is read and parsed on the
// caller's thread alone.
class LineReader::State {
public:
    State(LineSource& source, int workers, std::size_t linesPerChunk)
        : source_(source), linesPerChunk_(std::max<std::size_t>(linesPerChunk, 1)) {
        // From the machine, only where the formatting leaves processors to spare:
        // on two, more threads would only take turns with the others.
        const std::size_t wanted =
            workers >= 0 ? static_cast<std::size_t>(workers) : (std::size_t{availableProcessors()} - 1) / 4;
        wantedWorkers_ = std::min(wanted, kMaxWorkers);
    }

    ~State() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        workReady_.notify_all();
        freed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    bool next(ReadItem& item) {
        for (;;) {
            if (current_) {
                const Chunk& c = *current_;
                const bool beforeSpecial = special_ < c.specials.size();
                const std::size_t rowsTo = beforeSpecial ? c.specials[special_].rowsBefore : c.rows.size();
                const std::size_t notesTo = beforeSpecial ? c.specials[special_].notesBefore : c.notes.size();
                // The chunk's uncounted notes go with its first item.
                item.notesLeftOut = std::exchange(notesLeftOut_, 0);
                if (row_ < rowsTo || note_ < notesTo) {
                    item.rows = std::span<const CuttingRow>(c.rows).subspan(row_, rowsTo - row_);
                    item.notes = std::span<const ReadingNote>(c.notes).subspan(note_, notesTo - note_);
                    item.line = {};
                    row_ = rowsTo;
                    note_ = notesTo;
                    return true;
                }
                if (beforeSpecial) {
                    const Special& s = c.specials[special_++];
                    item.rows = {};
                    item.notes = std::span<const ReadingNote>(c.notes).subspan(s.notesBefore,
                                                                               s.notesEnd - s.notesBefore);
                    item.line.number = c.firstNumber + s.index;
                    item.line.text = std::string_view(c.text.data() + s.begin, s.end - s.begin);
                    item.line.kind = s.kind;
                    item.line.parse = s.parse;
                    note_ = s.notesEnd;
                    return true;
                }
                if (item.notesLeftOut != 0) {
                    // A chunk whose kept notes all went out already.
                    item.rows = {};
                    item.notes = {};
                    item.line = {};
                    return true;
                }
                giveBack(std::move(current_));
            }
            if (!started_) start();
            current_ = takeParsed();
            if (!current_) return false;
            row_ = 0;
            special_ = 0;
            note_ = 0;
            notesLeftOut_ = current_->notesLeftOut;
        }
    }

    bool failed() const noexcept { return source_.failed(); }

private:
    // Reads the first chunk here; only a file that goes on gets the threads.
    void start() {
        started_ = true;
        std::unique_ptr<Chunk> first = std::make_unique<Chunk>();
        const bool more = fill(*first);
        Chunk* raw = first.get();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            sourceDone_ = !more;
            if (!raw->ends.empty()) {
                ordered_.push_back(std::move(first));
                toParse_.push_back(raw);
            }
        }
        if (!more || wantedWorkers_ == 0) return;
        try {
            for (std::size_t i = 0; i < 2 * wantedWorkers_ + 1; ++i)
                free_.push_back(std::make_unique<Chunk>());
            // Threads start with this mask: the cleanup's signals then reach only
            // the caller's thread, which holds a temporary only with them deferred.
            const CleanupSignalsDeferred deferred;
            threads_.emplace_back([this] { readAhead(); });
            while (threads_.size() < 1 + wantedWorkers_) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads than wanted: without the reader the caller reads, below.
        }
    }

    // Fills `chunk` from the source; false once the source has ended.
    bool fill(Chunk& chunk) {
        while (chunk.ends.size() < linesPerChunk_ && chunk.text.size() < kChunkBytes) {
            if (!source_.nextLine(line_)) return false;
            if (chunk.ends.empty()) chunk.firstNumber = source_.lineNumber();
            chunk.text.append(line_);
            chunk.ends.push_back(chunk.text.size());
        }
        return true;
    }

    // The reader thread.
    void readAhead() {
        for (;;) {
            std::unique_ptr<Chunk> chunk;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                freed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
                if (stopping_) return;
                chunk = std::move(free_.back());
                free_.pop_back();
            }
            chunk->clear();
            const bool more = fill(*chunk);
            Chunk* raw = chunk.get();
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (!raw->ends.empty()) {
                    ordered_.push_back(std::move(chunk));
                    toParse_.push_back(raw);
                }
                sourceDone_ = !more;
            }
            workReady_.notify_one();
            parsed_.notify_one();
            if (!more) return;
        }
    }

    // The next chunk in file order, parsed: here if no worker has taken it.
    // Nothing at the end of the source.
    std::unique_ptr<Chunk> takeParsed() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (ordered_.empty()) {
                if (sourceDone_) return nullptr;
                if (!readerRuns()) {
                    // No reader thread: read the next chunk here.
                    std::unique_ptr<Chunk> chunk;
                    if (free_.empty()) {
                        chunk = std::make_unique<Chunk>();
                    } else {
                        chunk = std::move(free_.back());
                        free_.pop_back();
                        chunk->clear();
                    }
                    lock.unlock();
                    const bool more = fill(*chunk);
                    lock.lock();
                    sourceDone_ = !more;
                    if (chunk->ends.empty()) continue;
                    toParse_.push_back(chunk.get());
                    ordered_.push_back(std::move(chunk));
                    continue;
                }
                parsed_.wait(lock);
                continue;
            }
            Chunk& front = *ordered_.front();
            if (!front.done) {
                const auto queued = std::find(toParse_.begin(), toParse_.end(), &front);
                if (queued == toParse_.end()) {
                    parsed_.wait(lock);
                    continue;
                }
                toParse_.erase(queued);
                lock.unlock();
                run(front);
                lock.lock();
            }
            std::unique_ptr<Chunk> chunk = std::move(ordered_.front());
            ordered_.pop_front();
            if (chunk->failure) std::rethrow_exception(chunk->failure);
            return chunk;
        }
    }

    void giveBack(std::unique_ptr<Chunk> chunk) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(std::move(chunk));
        }
        freed_.notify_one();
    }

    bool readerRuns() const noexcept { return !threads_.empty(); }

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
                workReady_.wait(lock, [this] { return stopping_ || !toParse_.empty(); });
                if (stopping_) return;
                chunk = toParse_.front();
                toParse_.pop_front();
            }
            run(*chunk);
        }
    }

    LineSource& source_;
    const std::size_t linesPerChunk_;
    std::size_t wantedWorkers_ = 0;
    std::string line_;  // the reader's: the caller's before the reader starts, or without one

    // The caller's thread alone.
    std::unique_ptr<Chunk> current_;
    std::size_t row_ = 0;           // next row of the current chunk to hand out
    std::size_t special_ = 0;       // next special line of it
    std::size_t note_ = 0;          // next note of it
    std::size_t notesLeftOut_ = 0;  // of it, not yet handed out
    bool started_ = false;
    std::vector<std::thread> threads_;  // the reader, then the workers

    // Shared, under the mutex.
    std::mutex mutex_;
    std::condition_variable workReady_;           // a chunk was filled, or stop
    std::condition_variable parsed_;              // a chunk was filled or parsed, or the source ended
    std::condition_variable freed_;               // a chunk was given back, or stop
    std::deque<std::unique_ptr<Chunk>> ordered_;  // filled, in file order
    std::deque<Chunk*> toParse_;                  // filled and not yet taken by any thread
    std::vector<std::unique_ptr<Chunk>> free_;    // empty, for the reader
    bool sourceDone_ = false;
    bool stopping_ = false;
};

LineReader::LineReader(LineSource& source, int workers, std::size_t linesPerChunk)
    : state_(std::make_unique<State>(source, workers, linesPerChunk)) {}

LineReader::~LineReader() = default;

bool LineReader::next(ReadItem& item) { return state_->next(item); }
bool LineReader::failed() const noexcept { return state_->failed(); }

}  // namespace vorlix
