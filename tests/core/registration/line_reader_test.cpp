// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "failing_line_source.h"
#include "buffer_line_source.h"
#include "fields/file_text.h"
#include "fields/reading_note.h"
#include "registration/line_reader.h"
#include "util/ascii.h"

namespace vorlix {
namespace {

// What a registration learns from a file: its rows, and the lines that do
// something else, in order.
struct Event {
    bool isRow = false;
    CuttingRow row;
    std::size_t number = 0;
    std::string text;
    LineKind kind = LineKind::Skip;
    RowParse parse = RowParse::NoRow;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    if (e.isRow) return os << "row " << e.row.diameter << "," << e.row.spindleSpeed << "," << e.row.feedRate;
    return os << "line " << e.number << " «" << e.text << "» kind " << static_cast<int>(e.kind) << " parse "
              << static_cast<int>(e.parse);
}

// The events of a file and its notes as a collector keeps them.
struct Read {
    std::vector<Event> events;
    std::vector<ReadingNote> notes;
    std::size_t total = 0;
    std::vector<std::size_t> oddQuoteLines;  // lines with an odd number of double quotes
};

Read oneByOne(const std::string& text) {
    Read out;
    NoteCollector notes;
    BufferLineSource source(text);
    std::string raw;
    while (source.nextLine(raw)) {
        std::string_view view = raw;
        if (source.lineNumber() == 1) view = skipByteOrderMark(view);
        const std::string_view line = trimView(view);
        const LineKind kind = classifyLine(line);
        if (std::count(line.begin(), line.end(), '"') % 2 == 1)
            out.oddQuoteLines.push_back(source.lineNumber());
        std::vector<ReadingNote> lineNotes;
        noteLineShapes(view, line, kind, source.lineNumber(), lineNotes);
        if (kind == LineKind::Skip) {
            notes.addAll(std::move(lineNotes));
            continue;
        }
        RowParse parse = RowParse::NoRow;
        if (kind == LineKind::CuttingData) {
            CuttingRow row;
            parse = parseCuttingRow(line, row);
            noteCuttingLine(line, kind, parse, source.lineNumber(), lineNotes);
            notes.addAll(std::move(lineNotes));
            if (parse == RowParse::Row)
                out.events.push_back({true, row, 0, {}, LineKind::Skip, RowParse::NoRow});
            if (parse != RowParse::UnbalancedQuote) continue;
        } else {
            noteCuttingLine(line, kind, parse, source.lineNumber(), lineNotes);
            notes.addAll(std::move(lineNotes));
        }
        out.events.push_back({false, {}, source.lineNumber(), std::string(line), kind, parse});
    }
    out.notes = notes.notes();
    out.total = notes.total();
    return out;
}

Read read(LineReader& reader) {
    Read out;
    NoteCollector notes;
    ReadItem item;
    while (reader.next(item)) {
        notes.countLeftOut(item.notesLeftOut + item.doubtfulLeftOut);
        for (const ReadingNote& note : item.notes) notes.add(note);
        for (const std::size_t odd : item.oddQuoteLines) {
            // Each of an item's lines comes after the lines of the items before.
            EXPECT_TRUE(out.oddQuoteLines.empty() || odd > out.oddQuoteLines.back());
            EXPECT_LE(odd, item.lastLine);
            out.oddQuoteLines.push_back(odd);
        }
        for (const CuttingRow& row : item.rows)
            out.events.push_back({true, row, 0, {}, LineKind::Skip, RowParse::NoRow});
        // Lines that gave no row and only notes come as an item of kind Skip.
        if (item.rows.empty() && item.line.kind != LineKind::Skip) {
            const ReadLine& l = item.line;
            out.events.push_back({false, {}, l.number, std::string(l.text), l.kind, l.parse});
        }
    }
    out.notes = notes.notes();
    out.total = notes.total();
    return out;
}

// Lines of the kinds a cutting-condition file holds, quotes and keys included.
std::string randomText(std::mt19937& rng, std::size_t lines) {
    const std::vector<std::string> pieces = {
        "10", "800", "200.5", ",",  ",",    "\"", " ",     "\t", "#",   "TOOL_TYPE", "WORK_MAT",
        "x",  ".",   "1.2.3", "\r", "ball", "",   "99999", "４", "E+1", "-",         "AVeryLongMaterialName"};
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<std::size_t> count(0, 8);
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i % 3 == 0) {
            text +=
                std::to_string(i % 50) + ".5," + std::to_string(100 + i) + ",3" + (i % 7 == 0 ? "\r" : "");
        } else {
            for (std::size_t n = count(rng); n > 0; --n) text += pieces[pick(rng)];
        }
        text += '\n';
    }
    return text;
}

// Rows come in runs and the lines that change nothing not at all; what is
// left, and the notes, must be what the rules give one line at a time.
TEST(LineReader, GivesWhatTheRulesGiveOneLineAtATime) {
    std::mt19937 rng(5);
    std::vector<std::string> texts = {"",
                                      "\n",
                                      "a",
                                      "TOOL_TYPE,ball",
                                      "\xEF\xBB\xBFTOOL_TYPE,ball\n1,2,3\n",
                                      "1,2,3\n\n#c\n4,5,\"6\"\n7,8,\"9"};
    for (int i = 0; i < 4; ++i) texts.push_back(randomText(rng, 3000));
    texts.push_back(std::string(3 << 20, ',') + "\n1,2,3\n");  // a line past a chunk's size
    std::string noisy;  // more notes in one chunk than a collector keeps
    for (int i = 0; i < 1000; ++i) noisy += "1.0, " + std::to_string(i) + ",3\n";
    texts.push_back(noisy);
    // Plain rows and the shapes just beside them, which the general rules read:
    // leading zeros, a three-digit feed that may be a thousands group, a
    // point without digits, more digits than a double holds exactly, a
    // speed past the 32-bit range, a fourth field, blanks, signs, a CR.
    std::string plain;
    for (const char* line : {"1,2,3",
                             "1.5,800,300",
                             "0.5,0,0.25",
                             "20.9,29799,1049.5",
                             "012,1,2",
                             "1,012,2",
                             "1,2,012",
                             "1,2,000",
                             "1,2,0123",
                             "1,2,300",
                             "1,2,030",
                             "1.,2,3",
                             "1,2,3.",
                             ".5,2,3",
                             "1,2.5,3",
                             "1,2,3,4",
                             "1,2,3,",
                             "1,,3",
                             ",1,2,3",
                             "123456789012345,1,2",
                             "1234567890123456,1,2",
                             "1.23456789012345,1,2",
                             "1.234567890123456,1,2",
                             "1,123456789,2",
                             "1,1234567890,2",
                             "1,2147483648,3",
                             "4.0,10,000,1,200",
                             "1,2 ,3",
                             "+1,2,3",
                             "1,-2,3",
                             "1e1,2,3",
                             "1,2,3\r\r",
                             "99999999999999999999999,1,2",
                             "1.2.3,4,5",
                             "0,0,0",
                             "0.000,1,0.0"}) {
        plain += line;
        plain += "\n";
        plain += line;
        plain += "\r\n";
    }
    texts.push_back(plain);
    texts.push_back("1,2,3\n4,5,6");  // the last row without its line end
    struct Case {
        int workers;
        std::size_t linesPerChunk;
    };
    const Case cases[] = {{0, 1}, {0, 5}, {2, 2}, {3, 64}, {-1, 4096}};
    for (const std::string& text : texts) {
        const Read expected = oneByOne(text);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << text.size() << " bytes, " << c.workers << " workers, "
                                              << c.linesPerChunk << " lines a chunk");
            BufferLineSource source(text);
            LineReader reader(source, c.workers, c.linesPerChunk);
            const Read got = read(reader);
            EXPECT_EQ(got.events, expected.events);
            EXPECT_EQ(got.notes, expected.notes);
            EXPECT_EQ(got.total, expected.total);
            EXPECT_EQ(got.oddQuoteLines, expected.oddQuoteLines);
            EXPECT_FALSE(reader.failed());
        }
    }
}

TEST(LineReader, AReadErrorEndsTheLinesAndIsReported) {
    for (int workers : {0, 2}) {
        SCOPED_TRACE(workers);
        testing::LinesThenReadError source("1,2,3\n4,5,6\n7,8,9\n");
        LineReader reader(source, workers, 2);
        EXPECT_EQ(read(reader).events.size(), 3u);
        EXPECT_TRUE(reader.failed());
    }
}

// A line too long for the memory left throws where it is read: on the
// reader thread as on the caller's, the caller gets it, never a short file.
TEST(LineReader, ALineThatCannotBeReadThrowsToTheCaller) {
    class ThrowingSource final : public LineSource {
    public:
        explicit ThrowingSource(std::size_t throwAt) : throwAt_(throwAt) {}
        bool nextLine(std::string& line) override {
            if (++lineNumber_ == throwAt_) throw std::bad_alloc();
            line = "1," + std::to_string(lineNumber_) + ",3";
            return lineNumber_ < 100000;
        }
        bool failed() const noexcept override { return false; }

    private:
        std::size_t throwAt_;
    };
    struct Case {
        int workers;
        std::size_t throwAt;
    };
    // The first chunk is read by the caller; the reader thread reads the others.
    for (const Case c : {Case{0, 3}, Case{0, 5000}, Case{2, 3}, Case{2, 5000}, Case{3, 99999}}) {
        SCOPED_TRACE(::testing::Message() << c.workers << " workers, line " << c.throwAt);
        ThrowingSource source(c.throwAt);
        LineReader reader(source, c.workers, 64);
        std::size_t rows = 0;
        EXPECT_THROW(
            {
                ReadItem item;
                while (reader.next(item)) rows += item.rows.size();
            },
            std::bad_alloc);
        EXPECT_LT(rows, c.throwAt);
    }
}

}  // namespace
}  // namespace vorlix
