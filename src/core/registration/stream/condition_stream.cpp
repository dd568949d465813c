// SPDX-License-Identifier: MIT
#include "registration/condition_stream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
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
#include "platform/system_calls.h"
#include "platform/temporaries.h"
#include "registration/stream/aligned_writer.h"
#include "registration/stream/block.h"
#include "registration/stream/row_spill.h"
#include "registration/stream/unit.h"

namespace vorlix {
namespace {

// More threads would format faster than the one writer writes, even where
// no record is copied, and each holds a unit of text.
constexpr std::size_t kMaxWorkers = 4;

}  // namespace

using stream::AlignedWriter;
using stream::Block;
using stream::kRegionKinds;
using stream::Piece;
using stream::PieceKind;
using stream::Region;
using stream::regionKind;
using stream::RowBudget;
using stream::RowSpill;
using stream::Unit;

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
          budget_{options_.rowMemory / sizeof(CuttingRow)},
          spill_(options_.calls != nullptr ? *options_.calls : SystemCalls::real(), out_),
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
        forEachWorkMaterialName(line, [this](std::string_view name) { block_->names.add(name); });
    }

    void addRow(const CuttingRow& row) {
        if (!block_->rows.push(row)) spillFailed();
        streamIfDue();
    }

    void addRows(std::span<const CuttingRow> rows) {
        if (!block_->rows.append(rows)) spillFailed();
        streamIfDue();
    }

    int error() const noexcept {
        if (spill_.error() != 0) return spill_.error();
        return out_ != nullptr ? out_->error() : 0;
    }

    void open(std::unique_ptr<OutputFile> out) {
        out_ = std::move(out);
        counting_ = out_ != nullptr && out_->countsOnly();
    }
    OutputFile* output() const noexcept { return out_.get(); }
    StreamCounts counts() const noexcept {
        StreamCounts counts = counts_;
        counts.blocks = liveBlocks_;
        counts.mostRowMemory =
            (options_.rowMemory / sizeof(CuttingRow) - budget_.leastFree) * sizeof(CuttingRow);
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
        if (counting_) {
            if (!out_->count(counted_)) ok_.store(false, std::memory_order_relaxed);
        } else if (out_ != nullptr && !aligned_.flush(*out_)) {
            ok_.store(false, std::memory_order_relaxed);
        }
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
        // The regions of the first work material are sources when the file
        // takes copies; only a large enough block is copied from, since each
        // copy costs a call and breaks the large writes.
        // What is only counted is counted once, and its repeats added.
        const bool sources = out_->copies() || counting_;
        const PieceKind firstKind = sources ? PieceKind::Source : PieceKind::Records;
        if (b.streamedRows < rows) {
            const bool opens = b.streamedRows == 0;
            emitRows(b, first, format_.group(first, 0), b.streamedRows, rows, opens, opens, 0, firstKind);
            b.streamedRows = rows;
        }
        if (!closing) return;
        const bool copying = counting_ || (sources && rows >= options_.copyRows);
        for (std::size_t n = 0; n < b.names.size(); ++n) {
            for (int c : columns) {
                for (std::size_t g = 0; g < format_.groupCount(c); ++g) {
                    if (n == 0 && c == first && g == 0) continue;  // streamed above
                    const RecordGroup group = format_.group(c, g);
                    const int source = format_.sameRecordsAs(c, group);
                    if (copying && (n != 0 || source != c)) {
                        emitCopy(b, c, group, g == 0, n, regionKind(source, group));
                    } else {
                        const PieceKind kind = n == 0 ? firstKind : PieceKind::Records;
                        emitRows(b, c, group, 0, rows, g == 0, true, n, kind);
                    }
                }
            }
        }
    }

    // A region copied from the one of kind `region` that the block wrote before.
    void emitCopy(const Block& b, int column, RecordGroup group, bool opensSection, std::size_t name,
                  std::size_t region) {
        Unit& unit = *building_;
        const std::string_view sectionOf = opensSection ? b.names[name] : std::string_view{};
        unit.pieces.push_back({sectionOf, nullptr, 0, column, group, opensSection, true, PieceKind::Copy,
                               static_cast<std::uint8_t>(region)});
        // Counted as a record: a unit of copies stays bounded too.
        unit.records += std::size_t{opensSection} + 2;
        if (unit.records >= options_.recordsPerUnit) dispatch();
    }

    void emitRows(const Block& b, int column, RecordGroup group, std::size_t from, std::size_t to,
                  bool opensSection, bool opensGroup, std::size_t name, PieceKind kind) {
        const std::string_view sectionOf = opensSection ? b.names[name] : std::string_view{};
        const auto region = static_cast<std::uint8_t>(regionKind(column, group));
        auto place = [&](const CuttingRow* rows, std::size_t count) {
            while (count != 0) {
                Unit& unit = *building_;
                const std::size_t take = std::min(count, options_.recordsPerUnit - unit.records);
                Piece* last = unit.pieces.empty() ? nullptr : &unit.pieces.back();
                if (last != nullptr && !opensSection && !opensGroup && last->kind == kind &&
                    last->column == column && last->group == group && last->rows + last->count == rows) {
                    last->count += take;  // rows that continue the last piece's
                } else {
                    unit.pieces.push_back(
                        {sectionOf, rows, take, column, group, opensSection, opensGroup, kind, region});
                    unit.records += std::size_t{opensSection} + std::size_t{opensGroup};
                }
                unit.records += take;
                opensSection = false;
                opensGroup = false;
                rows += take;
                count -= take;
                if (unit.records >= options_.recordsPerUnit) dispatch();
            }
        };
        const std::size_t inMemory = std::min(to, b.rows.inMemory());
        if (from < inMemory) b.rows.forEachSpan(from, inMemory, place);
        // Spilled rows are read back into the unit that takes them, as much as it has room for.
        for (std::size_t at = std::max(from, inMemory); at < to && ok();) {
            Unit& unit = *building_;
            const std::size_t take = std::min(to - at, options_.recordsPerUnit - unit.records);
            CuttingRow* rows = unit.ownRoom(take, options_.recordsPerUnit);
            if (!b.rows.readSpilled(at, take, rows)) {
                unit.ownUsed -= take;
                spillFailed();
                return;
            }
            place(rows, take);
            at += take;
        }
    }

    // Nothing more is written: the registration fails and the old file stays.
    void spillFailed() noexcept { ok_.store(false, std::memory_order_relaxed); }

    void format(Unit& unit) const {
        if (counting_) {
            measure(unit);
            return;
        }
        unit.text.clear();
        for (Piece& p : unit.pieces) {
            if (p.opensSection) format_.appendSectionHead(unit.text, p.sectionOf, p.column);
            if (p.opensGroup) ConditionFormat::appendGroupHead(unit.text, p.group);
            p.textBegin = unit.text.size();
            if (p.kind != PieceKind::Copy)
                format_.appendRecords(unit.text, p.group, p.column, p.rows, p.count);
            p.textEnd = unit.text.size();
        }
    }

    // format() of a unit whose text is only counted: the same places in a
    // text that is never made.
    void measure(Unit& unit) const {
        TextCounts& c = unit.counts;
        c = {};
        for (Piece& p : unit.pieces) {
            if (p.opensSection) {
                ++c.sections;
                c.lines += 5;
                c.bytes += format_.sectionHeadSize(p.sectionOf, p.column);
            }
            if (p.opensGroup) {
                ++c.lines;
                c.bytes += ConditionFormat::groupHeadSize(p.group);
            }
            p.textBegin = static_cast<std::size_t>(c.bytes);
            p.records = 0;
            if (p.kind != PieceKind::Copy) {
                const ConditionFormat::Measure m = format_.measureRecords(p.group, p.column, p.rows, p.count);
                p.records = m.records;
                c.records += m.records;
                c.lines += m.records;
                c.bytes += m.bytes;
            }
            p.textEnd = static_cast<std::size_t>(c.bytes);
        }
    }

    // writeUnit() of a unit that is only counted: its counts, with those of
    // the regions it copies, added to the file's.
    void countUnit(const Unit& unit) {
        std::uint64_t done = 0;  // of the unit's text; the next byte would go to counted_.bytes
        for (const Piece& p : unit.pieces) {
            if (p.kind == PieceKind::Source) {
                Region& r = regions_[p.region];
                if (p.opensGroup) {
                    r.begin = counted_.bytes + (p.textBegin - done);
                    r.records = 0;
                }
                r.end = counted_.bytes + (p.textEnd - done);
                r.records += p.records;
            } else if (p.kind == PieceKind::Copy) {
                counted_.bytes += p.textEnd - done;
                done = p.textEnd;
                const Region& r = regions_[p.region];
                counted_.bytes += r.end - r.begin;
                counted_.records += r.records;
                counted_.lines += r.records;
            }
        }
        counted_.bytes += unit.counts.bytes - done;
        counted_.sections += unit.counts.sections;
        counted_.records += unit.counts.records;
        counted_.lines += unit.counts.lines;
    }

    // Writes a formatted unit, its copies in their places; on the writer
    // thread, or on the caller's without one.
    bool writeUnit(const Unit& unit) {
        if (counting_) {
            countUnit(unit);
            return true;
        }
        const std::string_view text = unit.text.text();
        std::size_t done = 0;  // of the text; the next byte goes to aligned_.position()
        for (const Piece& p : unit.pieces) {
            if (p.kind == PieceKind::Source) {
                Region& r = regions_[p.region];
                if (p.opensGroup) r.begin = aligned_.position() + (p.textBegin - done);
                r.end = aligned_.position() + (p.textEnd - done);
            } else if (p.kind == PieceKind::Copy) {
                if (!aligned_.write(*out_, text.substr(done, p.textEnd - done))) return false;
                done = p.textEnd;
                const Region& r = regions_[p.region];
                if (!aligned_.copy(*out_, r.begin, r.end - r.begin)) return false;
            }
        }
        return aligned_.write(*out_, text.substr(done));
    }

    // The writer thread.
    void writeInOrder() {
        while (std::unique_ptr<Unit> unit = pipeline_.take()) {
            const bool wrote = !ok() || writeUnit(*unit);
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
        // Measuring a unit costs less than handing it to a thread and back
        // (on two processors a dry run took twice as long with them).
        if (wantedWorkers_ == 0 || counting_) return false;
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
            const bool wrote = !ok() || writeUnit(*unit);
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
        return std::make_unique<Block>(budget_, spill_);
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
    // Before the blocks, which give their rows back to it.
    RowBudget budget_;
    RowSpill spill_;                              // the caller's
    AlignedWriter aligned_;                       // the writer thread's, or the caller's without one
    TextCounts counted_;                          // as aligned_, when the text is only counted
    std::array<Region, kRegionKinds> regions_{};  // as aligned_
    StreamCounts counts_;                         // the caller's
    std::size_t liveBlocks_ = 0;
    OrderedPipeline<Unit> pipeline_;

    // The caller's thread alone.
    std::unique_ptr<Block> block_;
    std::deque<std::pair<std::uint64_t, std::unique_ptr<Block>>> retired_;  // with their last unit's number
    std::vector<std::unique_ptr<Block>> spareBlocks_;
    std::unique_ptr<Unit> building_;
    std::uint64_t dispatched_ = 0;
    bool counting_ = false;  // set before any thread starts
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
std::size_t ConditionStream::nameCount() const noexcept { return state_->block().names.size(); }
std::string_view ConditionStream::name(std::size_t i) const noexcept { return state_->block().names[i]; }
bool ConditionStream::hasRows() const noexcept { return state_->block().rows.size() != 0; }
void ConditionStream::appendNames(std::string_view workMaterialLine) {
    state_->appendNames(workMaterialLine);
}
void ConditionStream::addRow(const CuttingRow& row) { state_->addRow(row); }
void ConditionStream::addRows(std::span<const CuttingRow> rows) { state_->addRows(rows); }
void ConditionStream::open(std::unique_ptr<OutputFile> out) { state_->open(std::move(out)); }
OutputFile* ConditionStream::output() const noexcept { return state_->output(); }
StreamCounts ConditionStream::counts() const noexcept { return state_->counts(); }
int ConditionStream::error() const noexcept { return state_->error(); }
bool ConditionStream::closeBlock() { return state_->closeBlock(); }
bool ConditionStream::finish() { return state_->finish(); }

}  // namespace vorlix
