// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "buffer_line_source.h"
#include "calc/calculation_reader.h"
#include "example_inputs.h"
#include "platform/dry_run_file_system.h"
#include "platform/posix_file_system.h"
#include "registration/registration.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

TEST(PosixFileSystem, ProbesPathsLiterally) {
    TempDir dir;
    PosixFileSystem files;
    const std::string file = dir.write("a.csv", "x");
    dir.mkdir("sub");
    EXPECT_EQ(files.probe(file), PathKind::File);
    EXPECT_EQ(files.probe(dir.str("sub")), PathKind::Directory);
    int error = 0;
    EXPECT_EQ(files.probe(dir.str("none"), &error), PathKind::Missing);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(files.probe(file + "/below", &error), PathKind::Missing);
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_EQ(files.probe(dir.str("*.csv")), PathKind::Missing);  // no pattern matching
    EXPECT_EQ(files.probe(""), PathKind::Missing);
    fs::create_symlink(file, dir.path() / "link");
    EXPECT_EQ(files.probe(dir.str("link")), PathKind::File);
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    EXPECT_EQ(files.probe(dir.str("dangling")), PathKind::File);  // an entry all the same
}

TEST(PosixFileSystem, ReadsOnlyRegularFiles) {
    TempDir dir;
    PosixFileSystem files;
    const std::string fifo = dir.str("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    OpenedInput opened = files.openForReading(fifo);
    EXPECT_EQ(opened.file, nullptr);  // and does not block waiting for a writer
    EXPECT_EQ(opened.error, 0);       // no system error: only the wrong kind
    opened = files.openForReading(dir.str());
    EXPECT_EQ(opened.file, nullptr);
    EXPECT_EQ(opened.error, EISDIR);
    opened = files.openForReading(dir.str("none"));
    EXPECT_EQ(opened.file, nullptr);
    EXPECT_EQ(opened.error, ENOENT);
    EXPECT_TRUE(files.isReadableFile(fifo));
    EXPECT_FALSE(files.isReadableFile(dir.str()));
}

TEST(PosixFileSystem, GivesTheLinesOfAFileWithTheirNumbers) {
    TempDir dir;
    PosixFileSystem files;
    // Longer than one read of the file, so lines cross the pieces it reads.
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
    text += "last without end";
    auto in = files.openForReading(dir.write("a.csv", text)).file;
    ASSERT_NE(in, nullptr);
    std::string line;
    std::vector<std::string> lines;
    while (in->nextLine(line)) lines.push_back(line);
    EXPECT_FALSE(in->failed());
    ASSERT_EQ(lines.size(), 20001u);
    EXPECT_EQ(lines[12345], "line 12345\r");
    EXPECT_EQ(lines.back(), "last without end");
    EXPECT_EQ(in->lineNumber(), 20001u);
}

// Lines in bulk are the lines one by one: across the pieces the file is read
// in, with and without a last line feed, empty lines, lines longer than a
// piece, and every limit of lines and bytes a call may stop at.
TEST(PosixFileSystem, GivesTheSameLinesInBulk) {
    TempDir dir;
    PosixFileSystem files;
    std::string lines;
    for (int i = 0; i < 30000; ++i) lines += i % 7 == 0 ? "\n" : "1." + std::to_string(i) + ",2,3\r\n";
    const std::string texts[] = {"",
                                 "\n",
                                 "a",
                                 "a\nb",
                                 "\n\n",
                                 lines,
                                 lines + "no end",
                                 std::string(200000, 'x') + "\n" + std::string(70000, 'y'),
                                 lines + std::string(1 << 17, ',')};
    struct Limit {
        std::size_t lines;
        std::size_t bytes;
    };
    for (const std::string& text : texts) {
        const std::string path = dir.write("a.csv", text);
        std::vector<std::string> expected;
        {
            auto in = files.openForReading(path).file;
            ASSERT_NE(in, nullptr);
            std::string line;
            while (in->nextLine(line)) expected.push_back(line);
        }
        for (const Limit limit :
             {Limit{1, 1 << 20}, Limit{3, 1 << 20}, Limit{4096, 1}, Limit{4096, 100}, Limit{4096, 1 << 20}}) {
            SCOPED_TRACE(::testing::Message() << text.size() << " bytes, " << limit.lines << " lines, "
                                              << limit.bytes << " bytes a call");
            auto in = files.openForReading(path).file;
            ASSERT_NE(in, nullptr);
            std::vector<std::string> got;
            for (bool more = true; more;) {
                std::string chunk = "kept";  // what a call finds in the text stays
                std::vector<std::size_t> ends;
                more = in->appendLines(chunk, ends, limit.lines, 4 + limit.bytes);
                ASSERT_EQ(chunk.substr(0, 4), "kept");
                if (more) {
                    ASSERT_FALSE(ends.empty());
                }
                std::size_t begin = 4;
                for (std::size_t end : ends) {
                    ASSERT_EQ(chunk[end], '\n');
                    got.push_back(chunk.substr(begin, end - begin));
                    begin = end + 1;
                }
                EXPECT_EQ(begin, chunk.size());
                EXPECT_EQ(in->lineNumber(), got.size());
            }
            EXPECT_FALSE(in->failed());
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(PosixFileSystem, KnowsAFileUnderAnotherName) {
    TempDir dir;
    PosixFileSystem files;
    const std::string file = dir.write("a.csv", "x");
    fs::create_hard_link(file, dir.path() / "hard");
    fs::create_symlink(file, dir.path() / "soft");
    auto in = files.openForReading(file).file;
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(files.identity(dir.str("hard")), in->identity());
    EXPECT_EQ(files.identity(dir.str("soft")), in->identity());
    EXPECT_NE(files.identity(dir.write("b.csv", "x")), in->identity());
    EXPECT_EQ(files.identity(dir.str("none")), std::nullopt);
}

TEST(PosixFileSystem, CreatesOneFolderLevel) {
    TempDir dir;
    PosixFileSystem files;
    files.createDirectory(dir.str("a"));
    files.createDirectory(dir.str("x/y"));  // no parent: nothing, and no failure
    EXPECT_EQ(files.probe(dir.str("a")), PathKind::Directory);
    EXPECT_EQ(files.probe(dir.str("x")), PathKind::Missing);
}

// The system's fstat, its answers changed as a test says: `change` gets each
// answer with its number (1 = the one at the open).
class ChangingStat final : public SystemCalls {
public:
    explicit ChangingStat(std::function<void(struct stat&, int)> change) : change_(std::move(change)) {}
    int fstat(int fd, struct stat* st) override {
        const int result = SystemCalls::fstat(fd, st);
        if (result == 0) change_(*st, ++answers_);
        return result;
    }

private:
    std::function<void(struct stat&, int)> change_;
    int answers_ = 0;
};

// Someone changes the file between the first line and the rest: the read
// fails at its end instead of passing off a mix of two versions.
TEST(PosixFileSystem, AFileChangedWhileReadIsAFailedRead) {
    struct Case {
        const char* name;
        void (*change)(const std::string& path);  // after the first line
        std::function<void(struct stat&, int)> stat;
        bool fails;
    };
    auto untouched = [](const std::string&) {};
    auto asIs = [](struct stat&, int) {};
    const Case cases[] = {
        {"unchanged", untouched, asIs, false},
        {"truncated", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 100000), 0); }, asIs,
         true},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more\n"; }, asIs,
         true},
        {"rewritten in place: later modification time", untouched,
         [](struct stat& st, int n) { st.st_mtim.tv_nsec += n > 1 ? 1 : 0; }, true},
        {"attributes changed: later change time", untouched,
         [](struct stat& st, int n) { st.st_ctim.tv_sec += n > 1 ? 1 : 0; }, true},
        {"fewer bytes than it held", untouched, [](struct stat& st, int) { st.st_size += 10; }, true},
    };
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "line " + std::to_string(i) + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("a.csv", text);
        ChangingStat calls(c.stat);
        PosixFileSystem files(calls);
        auto in = files.openForReading(path).file;
        ASSERT_NE(in, nullptr);
        std::string line;
        ASSERT_TRUE(in->nextLine(line));
        c.change(path);
        while (in->nextLine(line)) {}
        EXPECT_EQ(in->failed(), c.fails);
    }
}

// Both readers take a file changed under them as one they cannot read, and
// the destination stays as it was.
TEST(PosixFileSystem, BothReadersTakeAFileChangedWhileReadAsUnreadable) {
    TempDir dir;
    PosixFileSystem files;
    {
        const std::string calFile = dir.write("in/calc.csv", kExampleCalc);
        auto in = files.openForReading(calFile).file;
        ASSERT_NE(in, nullptr);
        class TruncatedAfterFirstLine final : public LineSource {
        public:
            TruncatedAfterFirstLine(LineSource& lines, std::string path)
                : lines_(lines), path_(std::move(path)) {}
            bool nextLine(std::string& line) override {
                const bool got = lines_.nextLine(line);
                if (lines_.lineNumber() == 1) {
                    EXPECT_EQ(::truncate(path_.c_str(), 20), 0);
                }
                lineNumber_ = lines_.lineNumber();
                return got;
            }
            bool failed() const noexcept override { return lines_.failed(); }

        private:
            LineSource& lines_;
            std::string path_;
        } changing(*in, calFile);
        CalcTable table;
        EXPECT_EQ(readCalculationLines(changing, table).result, CalcResult::CannotOpen);
    }
    // Far longer than the registration reads ahead of its first block, so the
    // rest is still to be read when the question comes.
    std::string text = kExampleCut;
    for (int i = 0; i < 200000; ++i) text += "1.0,800,300\n";
    const std::string cutFile = dir.write("in/cond1.csv", text);
    const std::string destination = dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    CalcTable table;
    BufferLineSource calc(kExampleCalc);
    ASSERT_EQ(readCalculationLines(calc, table).result, CalcResult::Loaded);
    // The question comes with the first block: the file is cut short meanwhile.
    const RegistrationOutcome outcome =
        registerConditions(files, dir.str("ntbl"), cutFile, table, [&](const std::string&) {
            EXPECT_EQ(::truncate(cutFile.c_str(), 60), 0);
            return true;
        });
    EXPECT_EQ(outcome.result, RegistrationResult::CutFileCannotOpen);
    EXPECT_EQ(readFile(destination), "old");
    EXPECT_EQ(listFolder(dir.str("ntbl/COND/STANDARD/ball")), std::vector<std::string>{"cond1.csv"});
}

// The system's calls, but a file of the name `name` may not be written: the
// kernel's answer to a user without write permission, which root never gets.
class WriteProtected final : public SystemCalls {
public:
    explicit WriteProtected(std::string name) : name_(std::move(name)) {}
    int faccessat(int folder, const char* path, int mode, int flags) override {
        if ((mode & W_OK) != 0 && name_ == path) {
            errno = EACCES;
            return -1;
        }
        return SystemCalls::faccessat(folder, path, mode, flags);
    }

private:
    std::string name_;
};

// A condition file protected from writing stays as it is, though its folder
// would take the replacement; the dry run refuses it as the real run does.
TEST(PosixFileSystem, AWriteProtectedConditionFileIsNotReplaced) {
    TempDir dir;
    const std::string destination = dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    const std::string cutFile = dir.write("in/cond1.csv", kExampleCut);
    CalcTable table;
    BufferLineSource calc(kExampleCalc);
    ASSERT_EQ(readCalculationLines(calc, table).result, CalcResult::Loaded);
    const auto yes = [](const std::string&) { return true; };
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "real run");
        for (const char* protectedName : {"cond1.csv", "other.csv"}) {
            SCOPED_TRACE(protectedName);
            const bool refused = std::string(protectedName) == "cond1.csv";
            WriteProtected calls(protectedName);
            PosixFileSystem disk(calls);
            DryRunFileSystem dry(disk);
            FileSystem& files = dryRun ? static_cast<FileSystem&>(dry) : disk;
            const RegistrationOutcome outcome =
                registerConditions(files, dir.str("ntbl"), cutFile, table, yes);
            EXPECT_EQ(outcome.result,
                      refused ? RegistrationResult::CondFileCannotOpen : RegistrationResult::Registered);
            EXPECT_EQ(outcome.systemError, refused ? EACCES : 0);
            EXPECT_EQ(readFile(destination), refused || dryRun ? "old" : exampleOutput());
            EXPECT_EQ(listFolder(dir.str("ntbl/COND/STANDARD/ball")), std::vector<std::string>{"cond1.csv"});
            // The direct way by the path meets the same rule.
            EXPECT_EQ(disk.openReplacement(destination).error, refused ? EACCES : 0);
            dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
        }
    }
}

TEST(FileNameOf, IsThePartAfterTheLastSlash) {
    EXPECT_EQ(fileNameOf("/a/b/c.csv"), "c.csv");
    EXPECT_EQ(fileNameOf("c.csv"), "c.csv");
    EXPECT_EQ(fileNameOf("a\\b.csv"), "a\\b.csv");  // a backslash is an ordinary character here
    EXPECT_EQ(fileNameOf("/a/"), "");
}

}  // namespace
}  // namespace vorlix::testing
