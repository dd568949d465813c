// SPDX-License-Identifier: MIT
#include "registration/condition_stream.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "format/condition_writer.h"
#include "pipeline/ordered_pipeline.h"
#include "pipeline/processors.h"
#include "platform/temporaries.h"

namespace vorlix {
namespace {

constexpr std::size_t kMaxWorkers = 64;

// The rows of one block in pieces that never move once made, so that workers
// may format the first rows while more are added: 8, 16, ... 4096 rows, then
// 4096 each. No copy and no doubling peak as the block grows, and a small
// block holds little.
class RowStore {
public:
    std::size_t size() const noexcept { return size_; }

    void push(const CuttingRow& row) {
        if (next_ == end_) grow();
        *next_++ = row;
        ++size_;
    }

    void append(std::span<const CuttingRow> rows) {
        while (!rows.empty()) {
            if (next_ == end_) grow();
            const std::size_t take = std::min(rows.size(), static_cast<std::size_t>(end_ - next_));
            next_ = std::copy_n(rows.begin(), take, next_);
            size_ += take;
            rows = rows.subspan(take);
        }
    }

    // Calls `span(rows, count)` for each stretch of rows [from, to) that lies in one piece.
    template <typename Span>
    void forEachSpan(std::size_t from, std::size_t to, Span span) const {
        std::size_t start = 0;
        for (std::size_t i = 0; i < used_ && start < to; start += capacity(i), ++i) {
            const std::size_t end = start + capacity(i);
            if (end <= from) continue;
            const std::size_t a = std::max(from, start);
            const std::size_t b = std::min(to, end);
            span(pieces_[i].get() + (a - start), b - a);
        }
    }

    // Empties the store, keeping the first pieces for the next small block.
    void clear() {
        if (pieces_.size() > kKeptPieces) pieces_.resize(kKeptPieces);
        used_ = 0;
        size_ = 0;
        next_ = end_ = nullptr;
    }

private:
    static constexpr std::size_t kFirstRows = 8;
    static constexpr std::size_t kMaxRows = 4096;
    static constexpr std::size_t kKeptPieces = 6;  // 504 rows
    static constexpr std::size_t capacity(std::size_t piece) noexcept {
        return piece >= 9 ? kMaxRows : kFirstRows << piece;
    }

    void grow() {
        if (used_ == pieces_.size()) pieces_.push_back(std::make_unique<CuttingRow[]>(capacity(used_)));
        next_ = pieces_[used_].get();
        end_ = next_ + capacity(used_);
        ++used_;
    }

    std::vector<std::unique_ptr<CuttingRow[]>> pieces_;
    std::size_t used_ = 0;  // pieces holding rows
    std::size_t size_ = 0;  // rows
    CuttingRow* next_ = nullptr;
    CuttingRow* end_ = nullptr;
};

struct Block {
    std::vector<std::string> names;
    RowStore rows;
    // Rows of the first group of the first section already handed over; the
    // only records that can go before the block is closed, since every later
    // group comes after all rows of the one before it.
    std::size_t streamedRows = 0;

    bool complete() const noexcept { return !names.empty() && rows.size() != 0; }
    void clear() {
        names.clear();
        rows.clear();
        streamedRows = 0;
    }
};

// Records of one group of one section, for rows that lie together.
struct Piece {
    const std::string* opensSectionOf;  // the work material whose section head comes first, if any
    const CuttingRow* rows;
    std::size_t count;
    int column;
    RecordGroup group;
    bool opensGroup;  // the group's "#" line comes first
};

// One piece of work: pieces in file order and the text they make.
struct Unit {
    std::vector<Piece> pieces;
    std::size_t records = 0;
    RecordBuffer text;

    void clear() noexcept {
        pieces.clear();
        records = 0;
        text.clear();
    }
};

// Hands text on to the output in writes that begin and end on 64 KiB
// boundaries of the file (all but the last): the kernel then keeps the file
// in large pages, and takes such writes a quarter faster than writes of odd
// sizes. Only the odd ends of each text are copied, into one 64 KiB buffer.
class AlignedWriter {
public:
    static constexpr std::size_t kAlign = 64 * 1024;

    // False once a write has failed; later texts are dropped.
    bool write(OutputFile& out, std::string_view text) {
        if (!ok_) return false;
        if (used_ != 0 || text.size() < kAlign) {
            const std::size_t take = std::min(kAlign - used_, text.size());
            std::memcpy(buffer_.get() + used_, text.data(), take);
            used_ += take;
            text.remove_prefix(take);
            if (used_ < kAlign) return true;
            used_ = 0;
            if (!(ok_ = out.write({buffer_.get(), kAlign}))) return false;
        }
        const std::size_t whole = text.size() / kAlign * kAlign;
        if (whole != 0 && !(ok_ = out.write(text.substr(0, whole)))) return false;
        std::memcpy(buffer_.get(), text.data() + whole, text.size() - whole);
        used_ = text.size() - whole;
        return true;
    }

    // Writes what is left; false when any write failed.
    bool flush(OutputFile& out) {
        if (ok_ && used_ != 0) ok_ = out.write({buffer_.get(), used_});
        used_ = 0;
        return ok_;
    }

private:
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kAlign);
    std::size_t used_ = 0;
    bool ok_ = true;
};

}  // namespace

// The caller's thread reads the lines, keeps the blocks and cuts them into
// units; the workers format queued units, each into its own text; one
// writer thread takes them in file order and writes them. A block is freed
// only once the last unit that points into it has been written. The stream
// owns the file it writes to, so the threads are stopped before it goes.
class ConditionStream::State {
public:
    State(const CalcTable& table, StreamOptions options)
        : format_(table),
          options_(normalized(options)),
          wantedWorkers_(std::min(
              options_.workers >= 0 ? static_cast<std::size_t>(options_.workers) : availableProcessors() - 1,
              kMaxWorkers)),
          // One unit for each worker to format and a few done ones for the writer,
          // the one it writes included.
          maxInFlight_(wantedWorkers_ + 4),
          pipeline_([this](Unit& unit) { format(unit); }, maxInFlight_ - 1),
          block_(newBlock()),
          building_(newUnit()) {}

    ~State() { pipeline_.stop(); }  // before the blocks, the units and the file it writes through

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    Block& block() noexcept { return *block_; }

    void appendNames(std::string_view line) {
        // Streamed pieces point at the names; they must stay as they are.
        if (block_->streamedRows != 0) throw std::logic_error("names added to a block being written");
        appendWorkMaterialNames(line, block_->names);
    }

    void addRow(const CuttingRow& row) {
        block_->rows.push(row);
        streamIfDue();
    }

    void addRows(std::span<const CuttingRow> rows) {
        block_->rows.append(rows);
        streamIfDue();
    }

    void open(std::unique_ptr<OutputFile> out) { out_ = std::move(out); }
    OutputFile* output() const noexcept { return out_.get(); }
    StreamCounts counts() const noexcept {
        StreamCounts counts = counts_;
        counts.blocks = liveBlocks_;
        return counts;
    }

    bool closeBlock() {
        if (out_ != nullptr && block_->complete()) emit(*block_, true);
        // The unit being built may point into the block: it is unit number dispatched_.
        retired_.emplace_back(dispatched_, std::move(block_));
        block_ = takeBlock();
        releaseWritten();
        return ok();
    }

    bool finish() {
        if (!building_->pieces.empty()) {
            // When no unit filled up, as in a small file, no thread is started for the last.
            threadsTried_ = true;
            dispatch();
        }
        // Rethrows what a worker or the writer threw.
        if (threaded_) pipeline_.drain();
        releaseWritten();
        // Every unit is written: no one else writes.
        if (out_ != nullptr && !aligned_.flush(*out_)) ok_.store(false, std::memory_order_relaxed);
        return ok();
    }

private:
    // A unit's worth of the first group's rows goes out as soon as it is read.
    void streamIfDue() {
        if (block_->rows.size() - block_->streamedRows >= options_.recordsPerUnit && out_ != nullptr &&
            block_->complete())
            emit(*block_, false);
    }

    // Hands over the block's records up to the rows read so far, in file
    // order; before the block is closed only its first group can go.
    void emit(Block& b, bool closing) {
        const std::vector<int>& columns = format_.usableColumns();
        if (columns.empty() || !ok()) return;  // after a failed write nothing more will be written
        const std::size_t rows = b.rows.size();
        const int first = columns.front();
        if (b.streamedRows < rows) {
            const bool opens = b.streamedRows == 0;
            emitRows(b, first, format_.group(first, 0), b.streamedRows, rows,
                     opens ? &b.names.front() : nullptr, opens);
            b.streamedRows = rows;
        }
        if (!closing) return;
        for (const std::string& name : b.names) {
            for (int c : columns) {
                for (std::size_t g = 0; g < format_.groupCount(c); ++g) {
                    if (&name == &b.names.front() && c == first && g == 0) continue;  // streamed above
                    emitRows(b, c, format_.group(c, g), 0, rows, g == 0 ? &name : nullptr, true);
                }
            }
        }
    }

    void emitRows(const Block& b, int column, RecordGroup group, std::size_t from, std::size_t to,
                  const std::string* opensSectionOf, bool opensGroup) {
        b.rows.forEachSpan(from, to, [&](const CuttingRow* rows, std::size_t count) {
            while (count != 0) {
                Unit& unit = *building_;
                const std::size_t take = std::min(count, options_.recordsPerUnit - unit.records);
                Piece* last = unit.pieces.empty() ? nullptr : &unit.pieces.back();
                if (last != nullptr && opensSectionOf == nullptr && !opensGroup && last->column == column &&
                    last->group == group && last->rows + last->count == rows) {
                    last->count += take;  // rows that continue the last piece's
                } else {
                    unit.pieces.push_back({opensSectionOf, rows, take, column, group, opensGroup});
                    unit.records += std::size_t{opensSectionOf != nullptr} + std::size_t{opensGroup};
                }
                unit.records += take;
                opensSectionOf = nullptr;
                opensGroup = false;
                rows += take;
                count -= take;
                if (unit.records >= options_.recordsPerUnit) dispatch();
            }
        });
    }

    void format(Unit& unit) const {
        unit.text.clear();
        for (const Piece& p : unit.pieces) {
            if (p.opensSectionOf != nullptr)
                format_.appendSectionHead(unit.text, *p.opensSectionOf, p.column);
            if (p.opensGroup) ConditionFormat::appendGroupHead(unit.text, p.group);
            format_.appendRecords(unit.text, p.group, p.column, p.rows, p.count);
        }
    }

    // The writer thread.
    void writeInOrder() {
        while (std::unique_ptr<Unit> unit = pipeline_.take()) {
            const bool wrote = !ok() || unit->text.size() == 0 || aligned_.write(*out_, unit->text.text());
            finishWrite(std::move(unit), wrote);
        }
    }

    // On the writer thread, or on the caller's without one.
    void finishWrite(std::unique_ptr<Unit> unit, bool wrote) {
        if (!wrote) ok_.store(false, std::memory_order_relaxed);
        unit->clear();
        {
            const std::lock_guard<std::mutex> lock(spareMutex_);
            // Room for every unit there is: those in flight and the one being built.
            if (spareUnits_.size() <= maxInFlight_) spareUnits_.push_back(std::move(unit));
        }
        written_.fetch_add(1, std::memory_order_release);
    }

    // Starts the threads with the first unit that fills up, so that a small
    // file starts none; true when they run.
    bool startThreads() {
        if (threadsTried_) return threaded_;
        threadsTried_ = true;
        if (wantedWorkers_ == 0) return false;
        // Threads start with this mask: the cleanup's signals then reach only
        // the caller's thread, which holds a temporary only with them deferred.
        const CleanupSignalsDeferred deferred;
        // Without the writer the caller formats and writes.
        if (!pipeline_.run([this] { writeInOrder(); })) return false;
        threaded_ = true;
        pipeline_.startWorkers(wantedWorkers_);
        return true;
    }

    void dispatch() {
        std::unique_ptr<Unit> unit = std::exchange(building_, takeUnit());
        ++dispatched_;
        if (startThreads()) {
            // Waits while the pipeline is full, formatting meanwhile; rethrows
            // what a worker or the writer threw.
            pipeline_.push(std::move(unit));
        } else {
            format(*unit);
            const bool wrote = !ok() || unit->text.size() == 0 || aligned_.write(*out_, unit->text.text());
            finishWrite(std::move(unit), wrote);
        }
        releaseWritten();
    }

    bool ok() const noexcept { return ok_.load(std::memory_order_relaxed); }

    // Frees, or keeps for reuse, the closed blocks that no unit still points into.
    void releaseWritten() {
        const std::uint64_t written = written_.load(std::memory_order_acquire);
        while (!retired_.empty() && retired_.front().first < written) {
            std::unique_ptr<Block> b = std::move(retired_.front().second);
            retired_.pop_front();
            if (spareBlocks_.size() < kSpareBlocks) {
                b->clear();
                spareBlocks_.push_back(std::move(b));
            } else {
                --liveBlocks_;
            }
        }
    }

    std::unique_ptr<Unit> newUnit() {
        ++counts_.units;
        return std::make_unique<Unit>();
    }
    std::unique_ptr<Unit> takeUnit() {
        {
            const std::lock_guard<std::mutex> lock(spareMutex_);
            if (!spareUnits_.empty()) {
                std::unique_ptr<Unit> unit = std::move(spareUnits_.back());
                spareUnits_.pop_back();
                return unit;
            }
        }
        return newUnit();
    }
    std::unique_ptr<Block> newBlock() {
        counts_.mostBlocks = std::max(counts_.mostBlocks, ++liveBlocks_);
        return std::make_unique<Block>();
    }
    std::unique_ptr<Block> takeBlock() {
        if (spareBlocks_.empty()) return newBlock();
        std::unique_ptr<Block> b = std::move(spareBlocks_.back());
        spareBlocks_.pop_back();
        return b;
    }

    static StreamOptions normalized(StreamOptions options) noexcept {
        options.recordsPerUnit = std::max<std::size_t>(options.recordsPerUnit, 1);
        return options;
    }

    static constexpr std::size_t kSpareBlocks = 64;

    const ConditionFormat format_;
    const StreamOptions options_;
    const std::size_t wantedWorkers_;
    const std::size_t maxInFlight_;
    std::unique_ptr<OutputFile> out_;
    AlignedWriter aligned_;  // the writer thread's, or the caller's without one
    StreamCounts counts_;    // the caller's
    std::size_t liveBlocks_ = 0;
    OrderedPipeline<Unit> pipeline_;

    // The caller's thread alone.
    std::unique_ptr<Block> block_;
    std::deque<std::pair<std::uint64_t, std::unique_ptr<Block>>> retired_;  // with their last unit's number
    std::vector<std::unique_ptr<Block>> spareBlocks_;
    std::unique_ptr<Unit> building_;
    std::uint64_t dispatched_ = 0;
    bool threadsTried_ = false;
    bool threaded_ = false;

    // Shared.
    std::atomic<bool> ok_{true};  // no write failed
    std::atomic<std::uint64_t> written_{0};
    std::mutex spareMutex_;
    std::vector<std::unique_ptr<Unit>> spareUnits_;
};

ConditionStream::ConditionStream(const CalcTable& table, StreamOptions options)
    : state_(std::make_unique<State>(table, options)) {}

ConditionStream::~ConditionStream() = default;

bool ConditionStream::hasNames() const noexcept { return !state_->block().names.empty(); }
bool ConditionStream::hasRows() const noexcept { return state_->block().rows.size() != 0; }
void ConditionStream::appendNames(std::string_view workMaterialLine) {
    state_->appendNames(workMaterialLine);
}
void ConditionStream::addRow(const CuttingRow& row) { state_->addRow(row); }
void ConditionStream::addRows(std::span<const CuttingRow> rows) { state_->addRows(rows); }
void ConditionStream::open(std::unique_ptr<OutputFile> out) { state_->open(std::move(out)); }
OutputFile* ConditionStream::output() const noexcept { return state_->output(); }
StreamCounts ConditionStream::counts() const noexcept { return state_->counts(); }
bool ConditionStream::closeBlock() { return state_->closeBlock(); }
bool ConditionStream::finish() { return state_->finish(); }

}  // namespace vorlix
