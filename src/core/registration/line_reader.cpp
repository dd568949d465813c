// SPDX-License-Identifier: MIT
#include "registration/line_reader.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fields/file_text.h"
#include "fields/quoted_span.h"
#include "pipeline/ordered_pipeline.h"
#include "pipeline/processors.h"
#include "platform/temporaries.h"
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

// The digits of a number of a plain row from `p` on, as far as `end` or a
// comma: a decimal (with kPoint) or an integer, of at most `most`
// digits, without a leading zero before another digit («012» may be part of
// a thousands group, which the general rules look at). False for anything
// else; the general rules then read the row.
template <bool kPoint>
bool shortNumber(const char*& p, const char* end, std::size_t most, std::uint64_t& mantissa,
                 std::size_t& decimals) noexcept {
    const char* const start = p;
    std::uint64_t m = 0;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10)
        m = m * 10 + static_cast<unsigned>(*p++ - '0');
    std::size_t digits = static_cast<std::size_t>(p - start);
    if (digits == 0 || (*start == '0' && digits > 1)) return false;
    decimals = 0;
    if constexpr (kPoint) {
        if (p != end && *p == '.') {
            const char* const fraction = ++p;
            while (p != end && static_cast<unsigned char>(*p - '0') < 10)
                m = m * 10 + static_cast<unsigned>(*p++ - '0');
            decimals = static_cast<std::size_t>(p - fraction);
            if (decimals == 0) return false;
            digits += decimals;
        }
    }
    if (digits > most || (p != end && *p != ',')) return false;
    mantissa = m;
    return true;
}

// A cutting-data line of the plain form «D[.ddd],N,F[.ddd]» (a CR at its end
// allowed): no quote, blank, sign, key, fourth field or doubtful digits, so
// it gives a row and no note under the general rules, and the same row. The
// values as those rules compute them: at most 15 digits, so the mantissa and
// its power of ten are exact and the one division is strtod's rounding.
bool parseShortRow(std::string_view raw, CuttingRow& row) noexcept {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = raw.data();
    const char* end = p + raw.size();
    if (p != end && end[-1] == '\r') --end;
    std::uint64_t diameter = 0;
    std::uint64_t speed = 0;
    std::uint64_t feed = 0;
    std::size_t diameterDecimals = 0;
    std::size_t feedDecimals = 0;
    std::size_t none = 0;
    if (!shortNumber<true>(p, end, 15, diameter, diameterDecimals) || p == end) return false;
    ++p;
    if (!shortNumber<false>(p, end, 9, speed, none) || p == end) return false;
    ++p;
    const char* const feedStart = p;
    if (!shortNumber<true>(p, end, 15, feed, feedDecimals) || p != end) return false;
    // «0,1,2» (pandas' column numbers) and «20.000» (a grouped integer in a file of
    // decimal commas) are rows the general rules note.
    if (diameter == 0 || speed == 0 || feed == 0) return false;
    if (feedDecimals == 3 && static_cast<std::size_t>(p - feedStart) <= 3 + 1 + 3) return false;
    row.diameter = static_cast<double>(diameter) / kPowersOfTen[diameterDecimals];
    row.spindleSpeed = static_cast<std::int32_t>(speed);
    row.feedRate = static_cast<double>(feed) / kPowersOfTen[feedDecimals];
    return true;
}

// Notes a chunk keeps; past them the collector they go to is full, as a
// collector keeps no more than this.
constexpr std::size_t kChunkNotes = NoteCollector::kDefaultLimit;

struct Chunk {
    std::string text;                        // the lines as read, each with a LF after it
    std::vector<std::size_t> ends;           // where each line ends in `text`, at its LF
    std::vector<CuttingRow> rows;            // of its cutting-data lines, in order
    std::vector<Special> specials;           // in order
    std::vector<ReadingNote> notes;          // of its lines, in order, at most kChunkNotes
    std::size_t notesLeftOut = 0;            // counted past those
    std::size_t doubtfulKept = 0;            // of `notes`, those isDoubtfulNote is true for
    std::size_t doubtfulLeftOut = 0;         // and those counted past as many
    std::vector<ReadingNote> lineNotes;      // of the line being parsed
    std::vector<std::size_t> oddQuoteLines;  // lines with an odd number of quotes, in order
    std::size_t firstNumber = 0;
    std::optional<NoteKind> cause;  // of the whole file: the line notes it explains are left out

    void clear() noexcept {
        text.clear();
        ends.clear();
        rows.clear();
        specials.clear();
        notes.clear();
        oddQuoteLines.clear();
        notesLeftOut = 0;
        doubtfulKept = 0;
        doubtfulLeftOut = 0;
    }

    void parse() {
        rows.reserve(ends.size());
        const bool shapes = holdsRareShapes();
        std::size_t begin = 0;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            std::string_view raw(text.data() + begin, ends[i] - begin);
            begin = ends[i] + 1;
            // Nearly every line of a large file is a plain row: read it without the general rules.
            if (CuttingRow row; parseShortRow(raw, row)) {
                rows.push_back(row);
                continue;
            }
            const std::size_t number = firstNumber + i;
            // «<BOM>TOOL_TYPE,ball»: the mark of a "CSV UTF-8" export is no part of the line.
            if (number == 1) raw = skipByteOrderMark(raw);
            const std::string_view line = trimView(raw);
            const LineKind kind = classifyLine(line);
            lineNotes.clear();
            if (shapes || kind == LineKind::Skip) noteLineShapes(raw, line, kind, number, lineNotes);
            if (kind == LineKind::Skip) {
                // «"# heading» may open a cell that a later line closes.
                if (holdsOddQuotes(line)) oddQuoteLines.push_back(number);
                if (!lineNotes.empty()) keepNotes();
                continue;
            }
            RowParse parse = RowParse::NoRow;
            if (kind == LineKind::CuttingData) {
                CuttingRow row;
                parse = parseCuttingRow(line, row, number, lineNotes);
                if (parse == RowParse::Row) rows.push_back(row);
                // Only an odd number of quotes makes a cutting-data line unbalanced, save «"».
                if (parse == RowParse::UnbalancedQuote || line == "\"") oddQuoteLines.push_back(number);
            } else {
                noteCuttingLine(line, kind, parse, number, lineNotes);
                if (holdsOddQuotes(line)) oddQuoteLines.push_back(number);
            }
            const std::size_t notesBefore = notes.size();
            if (!lineNotes.empty()) keepNotes();
            if (kind == LineKind::CuttingData && parse != RowParse::UnbalancedQuote) continue;
            const auto at = static_cast<std::size_t>(line.data() - text.data());
            specials.push_back(
                {i, rows.size(), at, at + line.size(), kind, parse, notesBefore, notes.size()});
        }
    }

private:
    // Whether a line may hold a byte-order mark, or a CR that ends no line
    // (the CR of a CR LF end stands last in its line): both are rare, and a
    // search of the whole chunk spares the look at each line.
    bool holdsRareShapes() const noexcept {
        if (text.find('\xEF') != std::string::npos) return true;
        std::size_t line = 0;
        for (std::size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', cr + 1)) {
            while (ends[line] <= cr) ++line;
            if (ends[line] != cr + 1) return true;
        }
        return false;
    }

    void keepNotes() {
        for (ReadingNote& note : lineNotes) {
            if (cause && explainedByFileCause(*cause, note.kind)) continue;
            // «400.000» on every row of a file of points must not crowd out the notes that count.
            const bool doubtful = isDoubtfulNote(note);
            const std::size_t kept = doubtful ? doubtfulKept : notes.size() - doubtfulKept;
            if (kept >= kChunkNotes) {
                ++(doubtful ? doubtfulLeftOut : notesLeftOut);
                continue;
            }
            doubtfulKept += doubtful ? 1 : 0;
            notes.push_back(std::move(note));
        }
    }
};

}  // namespace

// One reader thread fills chunks from the source and queues them; a few
// workers parse them; the caller takes them back parsed, in file order, and
// returns them empty. Only the reader touches the source until the source
// has ended. A small file is read and parsed on the caller's thread alone.
class LineReader::State {
public:
    State(LineSource& source, int workers, std::size_t linesPerChunk)
        : source_(source),
          linesPerChunk_(std::max<std::size_t>(linesPerChunk, 1)),
          wantedWorkers_(std::min(workers >= 0 ? static_cast<std::size_t>(workers)
                                               // From the machine, only where the formatting leaves
                                               // processors to spare: on two, more threads would only
                                               // take turns with the others.
                                               : (std::size_t{availableProcessors()} - 1) / 4,
                                  kMaxWorkers)),
          // With the one being read and the one being taken: one chunk for each
          // worker to parse, and as many parsed ones ahead.
          pipeline_([](Chunk& chunk) { chunk.parse(); }, std::max<std::size_t>(2 * wantedWorkers_, 2) - 1) {}

    // The threads go first: they use everything below.
    ~State() { pipeline_.stop(); }

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    bool next(ReadItem& item) {
        for (;;) {
            if (current_) {
                const Chunk& c = *current_;
                const bool beforeSpecial = special_ < c.specials.size();
                const std::size_t rowsTo = beforeSpecial ? c.specials[special_].rowsBefore : c.rows.size();
                const std::size_t notesTo = beforeSpecial ? c.specials[special_].notesBefore : c.notes.size();
                // The lines before the special one, or to the chunk's end.
                const std::size_t linesTo =
                    c.firstNumber + (beforeSpecial ? c.specials[special_].index : c.ends.size());
                std::size_t oddTo = odd_;
                while (oddTo < c.oddQuoteLines.size() && c.oddQuoteLines[oddTo] < linesTo) ++oddTo;
                // The chunk's uncounted notes go with its first item.
                item.notesLeftOut = std::exchange(notesLeftOut_, 0);
                item.doubtfulLeftOut = std::exchange(doubtfulLeftOut_, 0);
                if (row_ < rowsTo || note_ < notesTo || odd_ < oddTo) {
                    item.rows = std::span<const CuttingRow>(c.rows).subspan(row_, rowsTo - row_);
                    item.notes = std::span<const ReadingNote>(c.notes).subspan(note_, notesTo - note_);
                    item.oddQuoteLines =
                        std::span<const std::size_t>(c.oddQuoteLines).subspan(odd_, oddTo - odd_);
                    item.lastLine = linesTo - 1;
                    item.line = {};
                    row_ = rowsTo;
                    note_ = notesTo;
                    odd_ = oddTo;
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
                    oddTo = odd_ < c.oddQuoteLines.size() && c.oddQuoteLines[odd_] == item.line.number
                                ? odd_ + 1
                                : odd_;
                    item.oddQuoteLines =
                        std::span<const std::size_t>(c.oddQuoteLines).subspan(odd_, oddTo - odd_);
                    item.lastLine = item.line.number;
                    note_ = s.notesEnd;
                    odd_ = oddTo;
                    return true;
                }
                if (item.notesLeftOut != 0 || item.doubtfulLeftOut != 0) {
                    // A chunk whose kept notes all went out already.
                    item.rows = {};
                    item.notes = {};
                    item.oddQuoteLines = {};
                    item.lastLine = linesTo - 1;
                    item.line = {};
                    return true;
                }
                giveBack(std::move(current_));
            }
            if (!started_) start();
            current_ = nextChunk();
            if (!current_) return false;
            row_ = 0;
            special_ = 0;
            note_ = 0;
            odd_ = 0;
            notesLeftOut_ = current_->notesLeftOut;
            doubtfulLeftOut_ = current_->doubtfulLeftOut;
        }
    }

    bool failed() const noexcept { return source_.failed(); }
    void leaveOutNotesExplainedBy(NoteKind cause) noexcept { cause_ = cause; }

private:
    // Reads the first chunk here; only a file that goes on gets the threads.
    void start() {
        started_ = true;
        first_ = spare();
        sourceDone_ = !fill(*first_);
        if (sourceDone_ || wantedWorkers_ == 0) return;
        // Threads start with this mask: the cleanup's signals then reach only
        // the caller's thread, which holds a temporary only with them deferred.
        const CleanupSignalsDeferred deferred;
        // Without the reader the caller reads, below.
        if (!pipeline_.run([this] { readAhead(); })) return;
        readerRuns_ = true;
        pipeline_.startWorkers(wantedWorkers_);
    }

    // The next chunk in file order, parsed; nothing at the end of the source.
    std::unique_ptr<Chunk> nextChunk() {
        if (readerRuns_) return pipeline_.take();
        std::unique_ptr<Chunk> chunk = std::move(first_);
        if (!chunk) {
            if (sourceDone_) return nullptr;
            chunk = spare();
            sourceDone_ = !fill(*chunk);
        }
        if (chunk->ends.empty()) return nullptr;
        chunk->parse();
        return chunk;
    }

    // Fills `chunk` from the source; false once the source has ended.
    bool fill(Chunk& chunk) {
        if (chunk.ends.empty()) chunk.firstNumber = source_.lineNumber() + 1;
        return source_.appendLines(chunk.text, chunk.ends, linesPerChunk_, kChunkBytes);
    }

    // The reader thread; what it throws (a line too long for the memory left)
    // the caller's next() rethrows.
    void readAhead() {
        // A chunk that does not end the source holds a line.
        if (!pipeline_.push(std::move(first_))) return;
        for (;;) {
            std::unique_ptr<Chunk> chunk = spare();
            const bool more = fill(*chunk);
            if (!chunk->ends.empty() && !pipeline_.push(std::move(chunk))) return;
            if (!more) {
                pipeline_.close();
                return;
            }
        }
    }

    std::unique_ptr<Chunk> spare() {
        {
            const std::lock_guard<std::mutex> lock(spareMutex_);
            if (!spare_.empty()) {
                std::unique_ptr<Chunk> chunk = std::move(spare_.back());
                spare_.pop_back();
                chunk->clear();
                return chunk;
            }
        }
        auto chunk = std::make_unique<Chunk>();
        chunk->cause = cause_;
        return chunk;
    }

    void giveBack(std::unique_ptr<Chunk> chunk) {
        const std::lock_guard<std::mutex> lock(spareMutex_);
        // The reader holds one, the pipeline the others: no more are ever needed.
        if (spare_.size() < 2) spare_.push_back(std::move(chunk));
    }

    LineSource& source_;
    std::optional<NoteKind> cause_;
    const std::size_t linesPerChunk_;
    const std::size_t wantedWorkers_;
    std::unique_ptr<Chunk> first_;  // read by the caller, queued first by the reader
    bool sourceDone_ = false;       // the caller's, without a reader

    // The caller's thread alone.
    std::unique_ptr<Chunk> current_;
    std::size_t row_ = 0;           // next row of the current chunk to hand out
    std::size_t special_ = 0;       // next special line of it
    std::size_t note_ = 0;          // next note of it
    std::size_t odd_ = 0;           // next line of it with an odd number of quotes
    std::size_t notesLeftOut_ = 0;  // of it, not yet handed out
    std::size_t doubtfulLeftOut_ = 0;
    bool started_ = false;
    bool readerRuns_ = false;

    std::mutex spareMutex_;
    std::vector<std::unique_ptr<Chunk>> spare_;  // given back empty, for the reader

    OrderedPipeline<Chunk> pipeline_;
};

LineReader::LineReader(LineSource& source, int workers, std::size_t linesPerChunk)
    : state_(std::make_unique<State>(source, workers, linesPerChunk)) {}

LineReader::~LineReader() = default;

bool LineReader::next(ReadItem& item) { return state_->next(item); }
bool LineReader::failed() const noexcept { return state_->failed(); }
void LineReader::leaveOutNotesExplainedBy(NoteKind cause) noexcept {
    state_->leaveOutNotesExplainedBy(cause);
}

}  // namespace vorlix
