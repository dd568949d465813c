// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/posix_file_system.h"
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
    EXPECT_EQ(files.probe(dir.str("none")), PathKind::Missing);
    EXPECT_EQ(files.lastError(), ENOENT);
    EXPECT_EQ(files.probe(file + "/below"), PathKind::Missing);
    EXPECT_EQ(files.lastError(), ENOTDIR);
    EXPECT_EQ(files.probe(dir.str("*.csv")), PathKind::Missing);  // no pattern matching
    EXPECT_EQ(files.probe(""), PathKind::Missing);
    fs::create_symlink(file, dir.path() / "link");
    EXPECT_EQ(files.probe(dir.str("link")), PathKind::File);
}

TEST(PosixFileSystem, ReadsOnlyRegularFiles) {
    TempDir dir;
    PosixFileSystem files;
    const std::string fifo = dir.str("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(files.openForReading(fifo), nullptr);  // and does not block waiting for a writer
    EXPECT_EQ(files.lastError(), 0);                 // no system error: only the wrong kind
    EXPECT_EQ(files.openForReading(dir.str()), nullptr);
    EXPECT_EQ(files.lastError(), EISDIR);
    EXPECT_EQ(files.openForReading(dir.str("none")), nullptr);
    EXPECT_EQ(files.lastError(), ENOENT);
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
    auto in = files.openForReading(dir.write("a.csv", text));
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

TEST(PosixFileSystem, KnowsAFileUnderAnotherName) {
    TempDir dir;
    PosixFileSystem files;
    const std::string file = dir.write("a.csv", "x");
    fs::create_hard_link(file, dir.path() / "hard");
    fs::create_symlink(file, dir.path() / "soft");
    auto in = files.openForReading(file);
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

TEST(FileNameOf, IsThePartAfterTheLastSlash) {
    EXPECT_EQ(fileNameOf("/a/b/c.csv"), "c.csv");
    EXPECT_EQ(fileNameOf("c.csv"), "c.csv");
    EXPECT_EQ(fileNameOf("a\\b.csv"), "a\\b.csv");  // a backslash is an ordinary character here
    EXPECT_EQ(fileNameOf("/a/"), "");
}

}  // namespace
}  // namespace vorlix::testing
