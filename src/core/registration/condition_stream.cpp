// SPDX-License-Identifier: MIT
#include "registration/condition_stream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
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
#include "platform/scratch_file.h"
#include "platform/system_calls.h"
#include "platform/temporaries.h"

namespace vorlix {
namespace {

// More threads would format faster than the one writer writes, even where
// no record is copied, and each holds a unit of text.
constexpr std::size_t kMaxWorkers = 4;

// What rows may still take of the memory the stream allows them, shared by
// all its blocks; beyond it the rows of a block go to a scratch file.
struct RowBudget {
    std::size_t freeRows;
    std::size_t leastFree = freeRows;  // for the counts
    void take(std::size_t rows) noexcept {
        freeRows -= rows;
        leastFree = std::min(leastFree, freeRows);
    }
};

// The rows of the block being read that did not fit the budget: one unnamed
// file, reused by each block that needs it, since a closed block has read
// all of its spilled rows back before the next one spills. Rows are written
// and read through one fixed buffer; the caller's thread alone uses it.
class RowSpill {
public:
    RowSpill(SystemCalls& calls, const std::unique_ptr<OutputFile>& out) : calls_(calls), out_(out) {}

    // Rows from now on belong to a new block.
    void restart() noexcept {
        flushed_ = 0;
        buffered_ = 0;
    }
    bool append(const CuttingRow& row) {
        if (buffered_ == kBufferRows && !flush()) return false;
        if (buffer_ == nullptr) buffer_ = std::make_unique<CuttingRow[]>(kBufferRows);
        buffer_[buffered_++] = row;
        return true;
    }
    // Copies `count` rows from spilled row `index` on to `to`; false when the file fails.
    bool read(std::size_t index, std::size_t count, CuttingRow* to) {
        if (index < flushed_) {
            const std::size_t take = std::min(count, flushed_ - index);
            if (!file_->readAt(index * sizeof(CuttingRow), to, take * sizeof(CuttingRow))) return false;
            index += take;
            count -= take;
            to += take;
        }
        std::copy_n(buffer_.get() + (index - flushed_), count, to);
        return true;
    }
    // The errno of the first failure, 0 while none.
    int error() const noexcept { return error_; }

private:
    static constexpr std::size_t kBufferRows = 8192;  // 192 KiB

    bool flush() {
        if (error_ != 0) return false;
        if (file_ == nullptr) {
            file_ = ScratchFile::open(calls_, out_ != nullptr ? out_->folder() : -1);
            if (file_ == nullptr) {
                error_ = errno != 0 ? errno : EIO;
                return false;
            }
        }
        if (!file_->writeAt(flushed_ * sizeof(CuttingRow), buffer_.get(), buffered_ * sizeof(CuttingRow))) {
            error_ = file_->error();
            return false;
        }
        flushed_ += buffered_;
        buffered_ = 0;
        return true;
    }

    SystemCalls& calls_;
    const std::unique_ptr<OutputFile>& out_;  // beside which a scratch file may go
    std::unique_ptr<ScratchFile> file_;
    std::unique_ptr<CuttingRow[]> buffer_;
    std::size_t flushed_ = 0;   // rows in the file
    std::size_t buffered_ = 0;  // rows after them, in the buffer
    int error_ = 0;
};

// The rows of one block in pieces that never move once made, so that workers
// may format the first rows while more are added: 8, 16, ... 4096 rows, then
// 4096 each. No copy and no doubling peak as the block grows, and a small
// block holds little. Once the budget is spent, the later rows of the block
// go to the spill; they are read back for each group that needs them.
class RowStore {
public:
    RowStore(RowBudget& budget, RowSpill& spill) noexcept : budget_(budget), spill_(spill) {}
    ~RowStore() { budget_.freeRows += allocated_; }
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    std::size_t size() const noexcept { return size_; }
    // Rows [0, inMemory()) lie in memory, the rest in the spill.
    std::size_t inMemory() const noexcept { return size_ - spilled_; }

    // False when the spill failed; the row counts all the same.
    bool push(const CuttingRow& row) {
        if (next_ == end_ && !grow()) return spillRow(row);
        *next_++ = row;
        ++size_;
        return true;
    }

    bool append(std::span<const CuttingRow> rows) {
        bool ok = true;
        while (!rows.empty()) {
            if (next_ == end_ && !grow()) {
                for (const CuttingRow& row : rows) ok = spillRow(row) && ok;
                return ok;
            }
            const std::size_t take = std::min(rows.size(), static_cast<std::size_t>(end_ - next_));
            next_ = std::copy_n(rows.begin(), take, next_);
            size_ += take;
            rows = rows.subspan(take);
        }
        return ok;
    }

    // Calls `span(rows, count)` for each stretch of rows [from, to) that lies
    // in one piece of memory; to <= inMemory().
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

    // Copies spilled rows [from, from + count) to `to`; false when the spill failed.
    bool readSpilled(std::size_t from, std::size_t count, CuttingRow* to) const {
        return spill_.read(from - inMemory(), count, to);
    }

    // Empties the store, keeping the first pieces for the next small block.
    void clear() {
        while (pieces_.size() > kKeptPieces) {
            allocated_ -= capacity(pieces_.size() - 1);
            budget_.freeRows += capacity(pieces_.size() - 1);
            pieces_.pop_back();
        }
        used_ = 0;
        size_ = 0;
        spilled_ = 0;
        full_ = false;
        next_ = end_ = nullptr;
    }

private:
    static constexpr std::size_t kFirstRows = 8;
    static constexpr std::size_t kMaxRows = 4096;
    static constexpr std::size_t kKeptPieces = 6;  // 504 rows
    static constexpr std::size_t capacity(std::size_t piece) noexcept {
        return piece >= 9 ? kMaxRows : kFirstRows << piece;
    }

    // False when the budget has no room for another piece: the block spills from here on.
    bool grow() {
        if (full_) return false;
        if (used_ == pieces_.size()) {
            const std::size_t rows = capacity(used_);
            if (budget_.freeRows < rows) {
                full_ = true;
                return false;
            }
            pieces_.push_back(std::make_unique<CuttingRow[]>(rows));
            budget_.take(rows);
            allocated_ += rows;
        }
        next_ = pieces_[used_].get();
        end_ = next_ + capacity(used_);
        ++used_;
        return true;
    }

    bool spillRow(const CuttingRow& row) {
        if (spilled_ == 0) spill_.restart();
        ++spilled_;
        ++size_;
        return spill_.append(row);
    }

    RowBudget& budget_;
    RowSpill& spill_;
    std::vector<std::unique_ptr<CuttingRow[]>> pieces_;
    std::size_t allocated_ = 0;  // rows of the pieces, taken from the budget
    std::size_t used_ = 0;       // pieces holding rows
    std::size_t size_ = 0;       // rows
    std::size_t spilled_ = 0;    // rows in the spill, after those in memory
    bool full_ = false;          // the budget ran out for this block
    CuttingRow* next_ = nullptr;
    CuttingRow* end_ = nullptr;
};

// The work-material names of a block in one text with their ends: some 23
// bytes a name, where a string each took 32 and a list of them doubled.
class NameList {
public:
    void add(std::string_view name) {
        text_.append(name);
        ends_.push_back(text_.size());
    }
    bool empty() const noexcept { return ends_.empty(); }
    std::size_t size() const noexcept { return ends_.size(); }
    std::string_view operator[](std::size_t i) const noexcept {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }
    // Keeps the room of an ordinary line of names for the next block.
    void clear() noexcept {
        if (ends_.size() > kKeptNames) {
            std::string().swap(text_);
            std::vector<std::size_t>().swap(ends_);
        }
        text_.clear();
        ends_.clear();
    }

private:
    static constexpr std::size_t kKeptNames = 1024;
    std::string text_;
    std::vector<std::size_t> ends_;
};

struct Block {
    Block(RowBudget& budget, RowSpill& spill) noexcept : rows(budget, spill) {}

    NameList names;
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

// The records of one group of one work material's section, all rows of
// the block: a region of the file. A region whose records another region of
// the same block already holds, byte for byte, is copied from it. There is
// one region to copy from for each record group of each column.
constexpr std::size_t kRegionKinds = 2 * kCalcColumns;
constexpr std::size_t regionKind(int sourceColumn, RecordGroup group) noexcept {
    return static_cast<std::size_t>(sourceColumn - 1) * 2 + static_cast<std::size_t>(group);
}

enum class PieceKind : std::uint8_t {
    Records,  // formatted
    Source,   // formatted, and copied later in the block
    Copy,     // a copy of the region of its kind
};

// Records of one group of one section, for rows that lie together, or the
// copy of a whole region.
struct Piece {
    std::string_view sectionOf;  // the work material whose section head comes first, if opensSection
    const CuttingRow* rows;
    std::size_t count;
    int column;
    RecordGroup group;
    bool opensSection;
    bool opensGroup;  // the group's "#" line comes first
    PieceKind kind = PieceKind::Records;
    std::uint8_t region = 0;  // the kind of region a Source or a Copy is of
    // Where the records begin and end in the unit's text, or where the copy goes.
    std::size_t textBegin = 0;
    std::size_t textEnd = 0;
};

// One piece of work: pieces in file order and the text they make.
struct Unit {
    std::vector<Piece> pieces;
    std::size_t records = 0;
    RecordBuffer text;
    // Rows read back from the spill, which the pieces point into; made once,
    // as large as a unit's records, so it never moves.
    std::unique_ptr<CuttingRow[]> ownRows;
    std::size_t ownUsed = 0;

    // Room for `count` more rows read back; count <= rows the unit may still take.
    CuttingRow* ownRoom(std::size_t count, std::size_t recordsPerUnit) {
        if (ownRows == nullptr) ownRows = std::make_unique<CuttingRow[]>(recordsPerUnit);
        CuttingRow* room = ownRows.get() + ownUsed;
        ownUsed += count;
        return room;
    }

    void clear() noexcept {
        pieces.clear();
        records = 0;
        text.clear();
        ownUsed = 0;
    }
};

// Hands text on to the output in writes that begin and end on 64 KiB
// boundaries of the file (all but the last): the kernel then keeps the file
// in large pages, and takes such writes a quarter faster than writes of odd
// sizes. Only the odd ends of each text are copied, into one 64 KiB buffer.
// Copies within the file go between the writes, the buffer written first.
class AlignedWriter {
public:
    static constexpr std::size_t kAlign = 64 * 1024;

    // False once a write has failed; later texts are dropped.
    bool write(OutputFile& out, std::string_view text) {
        if (!ok_) return false;
        // What is left to the next boundary from the buffer's start.
        const std::size_t fill = kAlign - static_cast<std::size_t>(handedOn_ % kAlign);
        if (used_ != 0 || text.size() < fill) {
            const std::size_t take = std::min(fill - used_, text.size());
            std::memcpy(buffer_.get() + used_, text.data(), take);
            used_ += take;
            text.remove_prefix(take);
            if (used_ < fill) return true;
            if (!flush(out)) return false;
        } else if (fill != kAlign) {
            if (!hand(out, text.substr(0, fill))) return false;
            text.remove_prefix(fill);
        }
        const std::size_t whole = text.size() / kAlign * kAlign;
        if (whole != 0 && !hand(out, text.substr(0, whole))) return false;
        std::memcpy(buffer_.get(), text.data() + whole, text.size() - whole);
        used_ = text.size() - whole;
        return true;
    }

    // Appends a copy of bytes [from, from + length) of the file.
    bool copy(OutputFile& out, std::uint64_t from, std::uint64_t length) {
        if (!flush(out) || length == 0) return ok_;
        ok_ = out.copyWithin(from, length);
        handedOn_ += length;
        return ok_;
    }

    // Writes what is left; false when any write failed.
    bool flush(OutputFile& out) {
        const std::size_t used = std::exchange(used_, 0);
        return used == 0 ? ok_ : hand(out, {buffer_.get(), used});
    }

    // The file offset the next text goes to.
    std::uint64_t position() const noexcept { return handedOn_ + used_; }

private:
    bool hand(OutputFile& out, std::string_view text) {
        if (ok_) ok_ = out.write(text);
        handedOn_ += text.size();
        return ok_;
    }

    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kAlign);
    std::size_t used_ = 0;
    std::uint64_t handedOn_ = 0;  // bytes given to the output, the offset of the buffer's first
    bool ok_ = true;
};

// Where the regions to copy from lie in the file, as the writer wrote them.
struct Region {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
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

    void open(std::unique_ptr<OutputFile> out) { out_ = std::move(out); }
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
        // The regions of the first work material are sources when the file
        // takes copies; only a large enough block is copied from, since each
        // copy costs a call and breaks the large writes.
        const bool sources = out_->copies();
        const PieceKind firstKind = sources ? PieceKind::Source : PieceKind::Records;
        if (b.streamedRows < rows) {
            const bool opens = b.streamedRows == 0;
            emitRows(b, first, format_.group(first, 0), b.streamedRows, rows, opens, opens, 0, firstKind);
            b.streamedRows = rows;
        }
        if (!closing) return;
        const bool copying = sources && rows >= options_.copyRows;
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

    // Writes a formatted unit, its copies in their places; on the writer
    // thread, or on the caller's without one.
    bool writeUnit(const Unit& unit) {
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
