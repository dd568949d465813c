// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/line_source.h"
#include "registration/line_reader.h"
#include "util/ascii.h"

namespace vorlix {
namespace {

std::vector<ReadLine> oneByOne(const std::string& text) {
    std::vector<ReadLine> out;
    BufferLineSource source(text);
    std::string raw;
    while (source.nextLine(raw)) {
        ReadLine line;
        line.number = source.lineNumber();
        line.text = trimView(raw);
        line.kind = classifyLine(line.text);
        if (line.kind == LineKind::CuttingData) line.parse = parseCuttingRow(line.text, line.row);
        line.text = {};  // compared as strings below
        out.push_back(line);
    }
    return out;
}

// Lines of the kinds a cutting-condition file holds, quotes and keys included.
std::string randomText(std::mt19937& rng, std::size_t lines) {
    const std::vector<std::string> pieces = {"10", "800",   "200.5", ",",         ",",        "\"",
                                             " ",  "\t",    "#",     "TOOL_TYPE", "WORK_MAT", "x",
                                             ".",  "1.2.3", "\r",    "ball",      "",         "99999"};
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

TEST(LineReader, GivesWhatTheRulesGiveOneLineAtATime) {
    std::mt19937 rng(5);
    std::vector<std::string> texts = {"", "\n", "a", "TOOL_TYPE,ball", "1,2,3\n\n#c\n4,5,\"6\"\n7,8,\"9"};
    for (int i = 0; i < 4; ++i) texts.push_back(randomText(rng, 3000));
    texts.push_back(std::string(3 << 20, ',') + "\n1,2,3\n");  // a line past a chunk's size
    struct Case {
        int workers;
        std::size_t linesPerChunk;
    };
    const Case cases[] = {{0, 1}, {0, 5}, {2, 2}, {3, 64}, {-1, 4096}};
    for (const std::string& text : texts) {
        const std::vector<ReadLine> expected = oneByOne(text);
        BufferLineSource forTexts(text);
        std::vector<std::string> expectedTexts;
        std::string raw;
        while (forTexts.nextLine(raw)) expectedTexts.emplace_back(trimView(raw));
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << text.size() << " bytes, " << c.workers << " workers, "
                                              << c.linesPerChunk << " lines a chunk");
            BufferLineSource source(text);
            LineReader reader(source, c.workers, c.linesPerChunk);
            ReadLine line;
            std::size_t n = 0;
            while (reader.next(line)) {
                ASSERT_LT(n, expected.size());
                const ReadLine& e = expected[n];
                EXPECT_EQ(line.number, e.number);
                EXPECT_EQ(line.text, expectedTexts[n]);
                EXPECT_EQ(line.kind, e.kind);
                EXPECT_EQ(line.parse, e.parse);
                if (e.parse == RowParse::Row) {
                    EXPECT_EQ(line.row, e.row);
                }
                ++n;
            }
            EXPECT_EQ(n, expected.size());
            EXPECT_FALSE(reader.failed());
        }
    }
}

// Gives its lines, then fails as a disk read does.
class FailingSource final : public LineSource {
public:
    explicit FailingSource(std::string text) : text_(std::move(text)), lines_(text_) {}
    bool nextLine(std::string& line) override {
        if (lines_.nextLine(line)) {
            lineNumber_ = lines_.lineNumber();
            return true;
        }
        failed_ = true;
        return false;
    }
    bool failed() const noexcept override { return failed_; }

private:
    std::string text_;
    BufferLineSource lines_;
    bool failed_ = false;
};

TEST(LineReader, AReadErrorEndsTheLinesAndIsReported) {
    for (int workers : {0, 2}) {
        SCOPED_TRACE(workers);
        FailingSource source("1,2,3\n4,5,6\n7,8,9\n");
        LineReader reader(source, workers, 2);
        ReadLine line;
        std::size_t n = 0;
        while (reader.next(line)) ++n;
        EXPECT_EQ(n, 3u);
        EXPECT_TRUE(reader.failed());
    }
}

}  // namespace
}  // namespace vorlix
