// SPDX-License-Identifier: MIT
#include "registration/registration.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fields/file_text.h"
#include "fields/quoted_span.h"
#include "registration/condition_stream.h"
#include "registration/cutting_condition.h"
#include "registration/line_reader.h"
#include "registration/tool_types.h"

namespace vorlix {
namespace {

// The cutting-condition file as the line reader takes it, on whichever thread
// reads: its bytes counted, and given up once a stop is asked for, so that a
// reader far ahead stops too.
class WatchedSource final : public LineSource {
public:
    WatchedSource(InputFile& file, std::stop_token stop) : file_(file), stop_(std::move(stop)) {}

    bool nextLine(std::string& line) override {
        if (stop_.stop_requested() || !file_.nextLine(line)) return false;
        lineNumber_ = file_.lineNumber();
        bytes_.fetch_add(line.size() + 1, std::memory_order_relaxed);  // the line and its LF
        return true;
    }
    bool appendLines(std::string& text, std::vector<std::size_t>& ends, std::size_t maxLines,
                     std::size_t maxBytes) override {
        if (stop_.stop_requested()) return false;
        const std::size_t before = text.size();
        const bool more = file_.appendLines(text, ends, maxLines, maxBytes);
        lineNumber_ = file_.lineNumber();
        bytes_.fetch_add(text.size() - before, std::memory_order_relaxed);  // the lines and their LFs
        return more;
    }
    bool failed() const noexcept override { return file_.failed(); }
    // A last line without its LF was counted one byte long.
    std::uint64_t bytesRead() const noexcept {
        const std::uint64_t read = bytes_.load(std::memory_order_relaxed);
        return file_.size() != 0 ? std::min(read, file_.size()) : read;
    }

private:
    InputFile& file_;
    std::stop_token stop_;
    std::atomic<std::uint64_t> bytes_{0};
};

class Run {
public:
    Run(FileSystem& files, const std::string& ntblPath, const std::string& cutFilePath,
        const CalcTable& table, const ConfirmOverwrite& confirm, const StreamOptions& options,
        const CheckTarget& check, const RunControl& control, const NoteHandling& noting,
        ReplacedFileKeeper* keeper, const RunWatch& watch)
        : files_(files),
          ntblPath_(ntblPath),
          cutFilePath_(cutFilePath),
          confirm_(confirm),
          check_(check),
          control_(control),
          noting_(noting),
          keeper_(keeper),
          watch_(watch),
          workers_(options.workers),
          tally_(table),
          blocks_(table, options) {}

    RegistrationOutcome execute();

private:
    RegistrationResult openWhenReady();
    RegistrationResult openConditionFile();
    RegistrationOutcome fail(RegistrationResult result, std::size_t line = 0, int systemError = 0) {
        finishNotes();
        if (result == RegistrationResult::ToolTypeInvalid ||
            result == RegistrationResult::WorkMaterialInvalid ||
            result == RegistrationResult::CuttingRowsInvalid)
            noteFileCause();
        return {result, line, {}, target_, systemError, refusal_, realFolder_, false, 0, 0};
    }
    RegistrationOutcome failOpening(RegistrationResult result) {
        if (result != RegistrationResult::ToolTypeInvalid) return fail(result, 0, openError_);
        noteToolType(toolTypeLine_, rawToolType_);
        return fail(result, toolTypeLine_, openError_);
    }
    // «balls» is no tool type: the reason names it and those there are.
    // A key that does not start its line already says why the value is wrong.
    void noteToolType(std::size_t line, std::string_view value) {
        if (noting_.notes == nullptr) return;
        spans_.finish();
        const std::vector<ReadingNote>& kept = noting_.notes->kept();
        if (std::any_of(kept.begin(), kept.end(), [line](const ReadingNote& n) {
                return n.line == line && n.kind == NoteKind::CutKeyNotAtStart;
            }))
            return;
        noting_.notes->addFirst(
            {NoteFile::CuttingCondition, line, NoteKind::CutToolTypeUnknown, 0, 0, 0, noteExcerpt(value)});
    }
    // The file's end without a registration: what it lacks, after its notes.
    RegistrationOutcome failMissing(RegistrationResult result);
    void noteFileCause();
    // «"Diameter<LF>(mm)",…»: a quoted cell with a line break fails at one of
    // its lines; when a line closes it, the span is the failure's reason.
    void noteFailingCell(LineReader& lines, const ReadItem& item);
    // The notes that only the whole file decides, before they are shown.
    void finishNotes();
    void note(std::span<const ReadingNote> notes);
    // The notes of a work-material line whose names are the block's from `from` on.
    void noteNames(const ReadItem& item, std::size_t from);
    // A condition file that could not be written or replaced, with the reason.
    RegistrationOutcome writeFailed() {
        return fail(RegistrationResult::CondFileCannotOpen, 0, blocks_.error());
    }

    FileSystem& files_;
    const std::string& ntblPath_;
    const std::string& cutFilePath_;
    const ConfirmOverwrite& confirm_;
    const CheckTarget& check_;
    const RunControl& control_;
    const NoteHandling& noting_;
    ReplacedFileKeeper* keeper_;
    const RunWatch& watch_;

    std::unique_ptr<InputFile> source_;
    std::string conditionFilePath_;
    std::string target_;
    int openError_ = 0;
    TargetRefusal refusal_ = TargetRefusal::None;
    std::string realFolder_;
    std::string rawToolType_;
    std::size_t toolTypeLine_ = 0;
    int workers_;
    OutputTally tally_;
    WatchedOutput* watched_ = nullptr;  // the file as the stream holds it, when watched
    // The block being read, those being written, and the file they are written to.
    ConditionStream blocks_;
    BlockNameWatch names_;  // of the block being read
    std::vector<ReadingNote> merged_;
    DecimalCommaWatch decimalCommas_{NoteFile::CuttingCondition};
    // Before the decimal commas: a quoted cell's lines give one note.
    QuotedSpanWatch spans_{NoteFile::CuttingCondition,
                           [this](std::span<const ReadingNote> notes, std::size_t leftOut) {
                               noting_.notes->countLeftOut(leftOut);
                               note(notes);
                           }};
    std::vector<ReadingNote> lineNotes_;  // of a work-material line, with the names it merged
    std::optional<NoteKind> cause_;       // of the whole file, from its first bytes
    bool workMaterialLine_ = false;
    bool noted_ = false;  // the whole file's cause was looked for
};

RegistrationOutcome Run::execute() {
    OpenedInput input = files_.openForReading(cutFilePath_);
    if (!input.file) return fail(RegistrationResult::CutFileCannotOpen, 0, input.error);
    source_ = std::move(input.file);

    // Lines are classified and parsed ahead on other threads; they are taken here in order.
    WatchedSource watched(*source_, control_.stop);
    LineReader lines(watched, workers_);
    // A tab-separated or UTF-16 file says so once, not at each of its lines.
    if (noting_.notes != nullptr) cause_ = wholeFileCause(source_->fileStart(kFileStartBytes));
    if (cause_) lines.leaveOutNotesExplainedBy(*cause_);
    std::uint64_t reported = 0;
    const auto stopped = [&] {
        if (control_.progress) {
            if (const std::uint64_t read = watched.bytesRead(); read != reported)
                control_.progress(reported = read, source_->size());
        }
        return control_.stop.stop_requested();
    };
    ReadItem item;
    while (lines.next(item)) {
        if (stopped()) return fail(RegistrationResult::Cancelled);
        if (noting_.notes != nullptr) {
            noting_.notes->countLeftOut(item.notesLeftOut);
            decimalCommas_.countHeld(item.doubtfulLeftOut, *noting_.notes);
            // A work-material line's notes come with the names they merged, a
            // failing line's after the look for the cell it may be part of.
            if (!item.rows.empty() ||
                (item.line.kind != LineKind::WorkMaterial && item.line.kind != LineKind::CuttingData))
                spans_.take(item.notes, item.oddQuoteLines);
        }
        if (!item.rows.empty()) {
            // Of a run of rows only the first can complete the block that opens the file.
            blocks_.addRow(item.rows.front());
            tally_.addRows(item.rows);
            if (const RegistrationResult opened = openWhenReady(); opened != RegistrationResult::Registered)
                return failOpening(opened);
            blocks_.addRows(item.rows.subspan(1));
            continue;
        }
        const ReadLine& line = item.line;
        switch (line.kind) {
        case LineKind::Skip: continue;
        case LineKind::ToolType: {
            std::string value = toolTypeValue(line.text);
            if (value.empty()) {
                noteToolType(line.number, value);
                return fail(RegistrationResult::ToolTypeInvalid, line.number);
            }
            rawToolType_ = std::move(value);
            toolTypeLine_ = line.number;
            break;
        }
        case LineKind::WorkMaterial:
            workMaterialLine_ = true;
            if (blocks_.output() && blocks_.blockComplete()) {
                tally_.closeBlock(blocks_.nameCount());
                if (!blocks_.closeBlock()) return writeFailed();
                names_.clear();
            }
            {
                const std::size_t before = blocks_.nameCount();
                blocks_.appendNames(line.text);
                noteNames(item, before);
            }
            break;
        case LineKind::CuttingData:  // only one with an unbalanced quote comes as a line
            noteFailingCell(lines, item);
            return fail(RegistrationResult::CuttingRowsInvalid, line.number);
        }
        if (const RegistrationResult opened = openWhenReady(); opened != RegistrationResult::Registered)
            return failOpening(opened);
    }
    // A reader given up by a stop ends as the file's end would.
    if (stopped()) return fail(RegistrationResult::Cancelled);
    // A file that cannot be read to its end is one that cannot be opened.
    if (lines.failed()) return fail(RegistrationResult::CutFileCannotOpen);

    if (!blocks_.output()) {
        if (!blocks_.hasRows()) return failMissing(RegistrationResult::CuttingRowsInvalid);
        if (!blocks_.hasNames()) return failMissing(RegistrationResult::WorkMaterialInvalid);
        return failMissing(RegistrationResult::ToolTypeInvalid);  // names and rows, but no tool type
    }
    if (blocks_.blockComplete()) tally_.closeBlock(blocks_.nameCount());
    if (watched_ != nullptr) watched_->expect(tally_.lines());
    if (!blocks_.closeBlock() || !blocks_.finish()) return writeFailed();
    finishNotes();
    // A whole-file cause whose lines were left out is named even when rows were read.
    if (cause_ && noting_.notes != nullptr) noteFileCause();
    // Decided before the replacement: under strict, a file with notes replaces nothing.
    if (noting_.strict && noting_.notes != nullptr && !noting_.notes->empty()) {
        const std::vector<ReadingNote>& kept = noting_.notes->kept();
        RegistrationOutcome refused =
            fail(RegistrationResult::CuttingRowsInvalid, kept.empty() ? 0 : kept.front().line);
        refused.strictFailure = true;
        return refused;
    }
    // The last moment a stop keeps the old file: after the commit the new one stands.
    if (control_.stop.stop_requested()) return fail(RegistrationResult::Cancelled);
    if (!blocks_.output()->commit()) return writeFailed();
    return {RegistrationResult::Registered,
            0,
            conditionFilePath_,
            target_,
            0,
            TargetRefusal::None,
            realFolder_,
            false,
            tally_.sections(),
            tally_.records()};
}

// «T\0O\0O\0L\0…» (UTF-16), «1.0<TAB>800<TAB>300»: the rules fail on a
// file that is no comma-separated text at all; its first bytes say why.
void Run::noteFileCause() {
    if (noting_.notes == nullptr || !source_ || noted_) return;
    noted_ = true;
    if (!cause_) cause_ = wholeFileCause(source_->fileStart(kFileStartBytes));
    if (cause_) noting_.notes->addFirst({NoteFile::CuttingCondition, 1, *cause_, 0, 0, 0, {}});
}

RegistrationOutcome Run::failMissing(RegistrationResult result) {
    finishNotes();
    noteFileCause();
    if (noting_.notes != nullptr && !cause_) {
        // «no TOOL_TYPE line»: the reason names the first that is missing.
        if (!blocks_.hasRows())
            noting_.notes->addFirst({NoteFile::CuttingCondition, 0, NoteKind::FileNoRow, 0, 0, 0, {}});
        if (!workMaterialLine_)
            noting_.notes->addFirst(
                {NoteFile::CuttingCondition, 0, NoteKind::FileNoWorkMaterial, 0, 0, 0, {}});
        if (toolTypeLine_ == 0)
            noting_.notes->addFirst({NoteFile::CuttingCondition, 0, NoteKind::FileNoToolType, 0, 0, 0, {}});
    }
    return fail(result);
}

void Run::noteFailingCell(LineReader& lines, const ReadItem& item) {
    if (noting_.notes == nullptr) return;
    const std::size_t line = item.line.number;
    const bool odd = !item.oddQuoteLines.empty();
    // The item is gone once the reader is asked for more.
    std::vector<ReadingNote> own(item.notes.begin(), item.notes.end());
    const std::vector<std::size_t> odds(item.oddQuoteLines.begin(), item.oddQuoteLines.end());
    const std::size_t first = spans_.firstOfCellAt(line, odd);
    std::size_t last = spans_.closesAt(line, odd) ? line : 0;
    ReadItem ahead;
    while (first != 0 && last == 0 && lines.next(ahead)) {
        const auto closing = std::find_if(ahead.oddQuoteLines.begin(), ahead.oddQuoteLines.end(),
                                          [line](std::size_t n) { return n > line; });
        if (closing != ahead.oddQuoteLines.end()) {
            if (*closing <= first + kQuotedSpanLines) last = *closing;
            break;
        }
        if (ahead.lastLine >= first + kQuotedSpanLines) break;
    }
    if (last == 0) {
        spans_.take(own, odds);
        return;
    }
    // The notes of its lines were of fragments.
    spans_.drop();
    noting_.notes->addFirst(spans_.spanNote(first, last));
}

void Run::finishNotes() {
    if (noting_.notes == nullptr) return;
    spans_.finish();
    decimalCommas_.finish(*noting_.notes);
}

void Run::note(std::span<const ReadingNote> notes) {
    NoteCollector& collector = *noting_.notes;
    for (const ReadingNote& n : notes) {
        if (cause_ && explainedByFileCause(*cause_, n.kind)) continue;
        decimalCommas_.take(n, collector);
    }
}

void Run::noteNames(const ReadItem& item, std::size_t from) {
    if (noting_.notes == nullptr) return;
    merged_.clear();
    names_.addLine(
        item.line.number, from, blocks_.nameCount(), [this](std::size_t i) { return blocks_.name(i); },
        item.notes, merged_);
    if (merged_.empty()) {
        spans_.take(item.notes, item.oddQuoteLines);
        return;
    }
    lineNotes_.assign(item.notes.begin(), item.notes.end());
    lineNotes_.insert(lineNotes_.end(), merged_.begin(), merged_.end());
    spans_.take(lineNotes_, item.oddQuoteLines);
}

// After each line that is neither blank nor a comment: the file opens once
// a tool type, a work material and a row are known.
RegistrationResult Run::openWhenReady() {
    if (blocks_.output() || rawToolType_.empty() || !blocks_.blockComplete())
        return RegistrationResult::Registered;
    return openConditionFile();
}

RegistrationResult Run::openConditionFile() {
    std::string toolType;
    if (canonicalizeToolType(rawToolType_, toolType) != 0) return RegistrationResult::ToolTypeInvalid;

    const std::string fileName = fileNameOf(cutFilePath_);
    const std::string folderPath = ntblPath_ + "/COND/STANDARD/" + toolType;
    const std::string path = folderPath + "/" + fileName;
    target_ = path;
    if (check_) refusal_ = check_(path);
    if (refusal_ != TargetRefusal::None) return RegistrationResult::CondFileCannotOpen;
    // Every later step happens in this folder, whatever its path names meanwhile.
    const FolderHold held = files_.holdFolder(ntblPath_, {"COND", "STANDARD", toolType}, 1);
    if (!held.folder) {
        openError_ = held.error;
        if (held.refusal == FolderRefusal::ForeignLink) refusal_ = TargetRefusal::ForeignLink;
        return RegistrationResult::CondFileCannotOpen;
    }
    if (held.folder->realPath() != folderPath) realFolder_ = held.folder->realPath();
    const FolderEntry there = held.folder->entry(fileName);
    if (there.kind != PathKind::Missing) {
        if (watch_.standing) {
            // A link there is replaced itself; only a file there is kept, when it can be read.
            const bool link = there.named != there.identity;
            const bool readable = link || held.folder->readable(fileName);
            watch_.standing({absoluteDestination(held.folder->realPath(), fileName), there.size, readable});
        }
        if (!confirm_(fileName)) return RegistrationResult::Declined;
        // Registering a file onto itself would destroy the very data being read.
        const FileIdentity input = source_->identity();
        if (there.identity == input || there.named == input) return RegistrationResult::CondFileCannotOpen;
    } else if (there.error != 0) {
        openError_ = there.error;
        return RegistrationResult::CondFileCannotOpen;
    }
    if (keeper_ != nullptr) keeper_->aim(absoluteDestination(held.folder->realPath(), fileName));
    OpenedOutput opened = held.folder->openReplacement(fileName, keeper_);
    if (!opened.file) {
        openError_ = opened.error;
        return RegistrationResult::CondFileCannotOpen;
    }
    if (watch_.written) {
        auto watched = std::make_unique<WatchedOutput>(std::move(opened.file), watch_.written);
        watched_ = watched.get();
        opened.file = std::move(watched);
    }
    blocks_.open(std::move(opened.file));
    conditionFilePath_ = path;
    return RegistrationResult::Registered;
}

}  // namespace

RegistrationOutcome registerConditions(FileSystem& files, const std::string& ntblPath,
                                       const std::string& cutFilePath, const CalcTable& table,
                                       const ConfirmOverwrite& confirm, const StreamOptions& options,
                                       const CheckTarget& check, const RunControl& control,
                                       const NoteHandling& noting, ReplacedFileKeeper* keeper,
                                       const RunWatch& watch) {
    return Run(files, ntblPath, cutFilePath, table, confirm, options, check, control, noting, keeper, watch)
        .execute();
}

std::string absoluteDestination(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = fs::canonical(folder, ec);
    if (ec) path = fs::absolute(folder, ec).lexically_normal();
    if (ec) path = folder;
    std::string text = path.string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text + "/" + name;
}

}  // namespace vorlix
