// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "command/registration_command.h"
#include "example_inputs.h"
#include "platform/dry_run_file_system.h"
#include "platform/posix_file_system.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

// Checks that a dry run reports the write a real run would make, down to the byte, and leaves the
// disk as it was. Each test puts a DryRunFileSystem over a PosixFileSystem, drives it through a
// RegistrationCommand or by direct calls, and compares what it reports with the disk or with a
// real run. Expected line and byte counts come from countLines, a separate count over finished
// text whose sections and records are themselves held against numbers written by hand. What one
// DryRunFileSystem records stays visible to later calls on it, so cases that need a clean start
// make a new one.
struct Counts {
    std::size_t sections = 0;
    std::size_t records = 0;
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
    bool operator==(const Counts&) const = default;
};

Counts countsOf(const DryRunWrite& w) { return {w.sections, w.records, w.lines, w.bytes}; }

// The lines of a written condition file, counted the plain way; a last line
// without its line end counts too.
Counts countLines(const std::string& text) {
    Counts counts;
    counts.bytes = text.size();
    std::size_t start = 0;
    // The step to end + 1 skips the line feed, so a text that ends in one adds no empty last line:
    // "a\n" is one line, and so is "a". An empty text never enters the loop and counts zero lines.
    for (std::size_t end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // One carriage return goes before the comparison, as "[COND]" must match the whole line.
        // The byte count is taken from the untouched text and still includes it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++counts.lines;
        if (line == "[COND]") ++counts.sections;
        // rfind from position 0 can match only at the start of the line, so "work-mat=nc-cond," is
        // no record, while a bare "cal-cond," is one.
        if (line.rfind("nc-cond,", 0) == 0 || line.rfind("cal-cond,", 0) == 0) ++counts.records;
    }
    return counts;
}

// The callback keeps a reference to the counter, so `asked` must outlive it. Several callbacks may
// share one counter, which then holds the total of questions across runs.
ConfirmOverwrite answer(bool yes, int& asked) {
    return [yes, &asked](const std::string&) {
        ++asked;
        return yes;
    };
}

TEST(DryRunFileSystem, CountsWhatARealRunWritesAndChangesNothing) {
    std::string many = "TOOL_TYPE,ball\n";
    for (int block = 0; block < 3; ++block) {
        many += "WORK_MAT,M" + std::to_string(block) + ",N" + std::to_string(block) + "\n";
        // Three blocks of 4000 rows make 12000 rows. With two usable columns for each material and
        // four records for each row, that gives the 3 × 2 = 6 sections and 12000 × 4 = 48000
        // records expected below.
        for (int row = 1; row <= 4000; ++row) many += std::to_string(row) + ".5,1000,200\n";
    }
    struct Case {
        const char* name;
        std::string cutFile;
        Counts expected;  // written out: materials × usable columns, rows × record groups
    };
    // Expected values name only sections and records; lines and bytes stay zero here and are
    // compared later with the file the real run writes. In the last case B has a heading but no
    // rows, so the one section and two records come from A alone.
    const Case cases[] = {
        {"example", kExampleCut, {3, 10}},
        {"large blocks, written in many pieces", many, {6, 48000}},
        {"a block without rows is dropped", "TOOL_TYPE,ball\nWORK_MAT,A\n1,2,3\nWORK_MAT,B\n", {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.mkdir("ntbl/COND");
        const CommandPaths paths{dir.write("in/cond1.csv", c.cutFile), dir.write("in/calc.csv", kExampleCalc),
                                 dir.str("ntbl")};
        // Taken after the inputs are in place and before either run, so a folder or file left by
        // the dry run would show up as a difference.
        const std::vector<std::string> before = treeSnapshot(dir.str("ntbl"));

        PosixFileSystem disk;
        DryRunFileSystem dryRun(disk);
        CalcTable table{};
        int asked = 0;
        // The dry run has to come first: after the real run the condition file would exist, and
        // the check would report a replacement and ask a question.
        const CommandOutcome checked = RegistrationCommand(dryRun).run(paths, table, answer(true, asked));
        EXPECT_EQ(checked.stage(), Stage::Completed);
        EXPECT_EQ(treeSnapshot(dir.str("ntbl")), before);
        // A fatal check, because the next line takes element 0 and must not do so on an empty
        // list.
        ASSERT_EQ(dryRun.writes().size(), 1u);
        const DryRunWrite& w = dryRun.writes()[0];
        EXPECT_EQ(w.target, checked.writtenFile());
        EXPECT_FALSE(w.replaces);
        EXPECT_EQ((Counts{w.sections, w.records}), (Counts{c.expected.sections, c.expected.records}));

        // Same paths and same table as the dry run, so a difference in the target or the counts
        // can only come from the file system underneath.
        const CommandOutcome real = RegistrationCommand(disk).run(paths, table, answer(true, asked));
        ASSERT_EQ(real.stage(), Stage::Completed);
        EXPECT_EQ(real.writtenFile(), checked.writtenFile());
        // Counted without the text being made, to the byte.
        EXPECT_EQ(countLines(readFile(real.writtenFile())), countsOf(w));
        // Neither run finds an existing file, so neither may ask. A question in the real run would
        // mean that the dry run had left something behind.
        EXPECT_EQ(asked, 0);
    }
}

TEST(DryRunFileSystem, LinesSplitAcrossWritesCountOnce) {
    struct Case {
        const char* name;
        std::string text;
        Counts expected;
    };
    const Case cases[] = {
        {"example output", exampleOutput(), {3, 10}},
        {"last line without its line feed", "[COND]\r\nwork-mat=A\r\n[COND]", {2, 0}},
        {"only whole marks count",
         "[COND] \r\n[COND\r\n#nc-cond,x\r\nwork-mat=nc-cond,\r\nnc-cond\r\n",
         {0, 0}},
        {"both kinds of record", "nc-cond,1\r\ncal-cond,2\r\ncal-cond,\r\n", {0, 3}},
    };
    for (const Case& c : cases) {
        // Small pieces cut marks and line ends apart: with 7 bytes, "[COND]\r\n" is split between
        // its carriage return and its line feed. The last size passes the whole text in one write.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, c.text.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            TempDir dir;
            PosixFileSystem disk;
            DryRunFileSystem dryRun(disk);
            const std::string target = dir.str("x.csv");
            std::unique_ptr<OutputFile> out = dryRun.openReplacement(target).file;
            ASSERT_NE(out, nullptr);
            for (std::size_t at = 0; at < c.text.size(); at += piece)
                EXPECT_TRUE(out->write(std::string_view(c.text).substr(at, piece)));
            EXPECT_TRUE(out->commit());
            const Counts expected = countLines(c.text);
            // Holds the plain counter against the handwritten numbers first, so that a mistake in
            // it cannot pass as agreement. The unterminated case gives 3 lines, 2 sections and 8 +
            // 12 + 6 = 26 bytes.
            EXPECT_EQ((Counts{expected.sections, expected.records}), c.expected);
            EXPECT_EQ(dryRun.writes(),
                      (std::vector<DryRunWrite>{{target, false, expected.sections, expected.records,
                                                 expected.lines, expected.bytes}}));
            EXPECT_FALSE(fs::exists(target));
            EXPECT_EQ(listFolder(dir.str()), std::vector<std::string>{});
        }
    }
}

TEST(DryRunFileSystem, LaterProbesOfTheRunSeeItsFoldersAndFiles) {
    TempDir dir;
    dir.mkdir("ntbl/COND");
    const CommandPaths paths{dir.write("in/cond1.csv", kExampleCut), dir.write("in/calc.csv", kExampleCalc),
                             dir.str("ntbl")};
    PosixFileSystem disk;
    DryRunFileSystem dryRun(disk);
    // One command over one dry run serves all three runs, since the later ones must see what the
    // earlier ones recorded. The question count therefore goes 0, 1, 2.
    const RegistrationCommand command(dryRun);
    CalcTable table{};
    int asked = 0;
    // The second run finds the file the first would have written, as a real second run would.
    EXPECT_EQ(command.run(paths, table, answer(true, asked)).stage(), Stage::Completed);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(command.run(paths, table, answer(true, asked)).stage(), Stage::Completed);
    EXPECT_EQ(asked, 1);
    const CommandOutcome declined = command.run(paths, table, answer(false, asked));
    EXPECT_EQ(declined.result, StageResult{RegistrationResult::Declined});

    const std::string target = dir.str("ntbl/COND/STANDARD/ball/cond1.csv");
    const Counts example = countLines(exampleOutput());
    EXPECT_EQ((Counts{example.sections, example.records}), (Counts{3, 10}));
    // Two entries for three runs: the declined one records no write. The second entry differs from
    // the first only in its replace flag, because the target was by then known to the run.
    EXPECT_EQ(dryRun.writes(),
              (std::vector<DryRunWrite>{{target, false, 3, 10, example.lines, example.bytes},
                                        {target, true, 3, 10, example.lines, example.bytes}}));
    EXPECT_EQ(dryRun.probe(dir.str("ntbl/COND/STANDARD")), PathKind::Directory);
    EXPECT_EQ(dryRun.probe(target), PathKind::File);
    // The file exists only in the run's records, so there is no file on disk whose identity could
    // be given, even though probe reports it as a file.
    EXPECT_EQ(dryRun.identity(target), std::nullopt);
    EXPECT_FALSE(fs::exists(dir.str("ntbl/COND/STANDARD")));
}

// The dry run refuses a replacement exactly when the real one does, and for
// the same reason.
TEST(DryRunFileSystem, RefusesWhatTheRealReplacementRefuses) {
    TempDir dir;
    dir.mkdir("folder/taken");
    dir.write("folder/old.csv", "old");
    dir.write("plain", "x");
    dir.write("locked/old.csv", "old");
    ::chmod(dir.str("locked/old.csv").c_str(), 0444);
    dir.mkdir("readonly");
    ::chmod(dir.str("readonly").c_str(), 0555);
    ::mkfifo(dir.str("folder/pipe").c_str(), 0600);
    // Covers a new file, an existing one, a folder and a pipe in the target's place, a parent that
    // is a file or missing, and permissions. Results are compared with the real call and not with
    // fixed values, since root passes permission checks that stop other users.
    const char* const targets[] = {
        "folder/new.csv", "folder/old.csv", "folder/taken",   "folder/pipe",        "plain/x.csv",
        "nowhere/x.csv",  "locked/old.csv", "readonly/x.csv", "folder/taken/x.csv",
    };
    for (const char* rel : targets) {
        SCOPED_TRACE(rel);
        const std::string target = dir.str(rel);
        PosixFileSystem disk;
        DryRunFileSystem dryRun(disk);
        // The snapshot brackets the dry call alone. The real call comes afterwards, as opening a
        // real replacement may touch the folder.
        const std::vector<std::string> before = treeSnapshot(dir.str());
        const OpenedOutput checkedOutput = dryRun.openReplacement(target);
        const bool checked = checkedOutput.file != nullptr;
        const int checkedError = checkedOutput.error;
        EXPECT_EQ(treeSnapshot(dir.str()), before);

        PosixFileSystem real;
        const OpenedOutput realOutput = real.openReplacement(target);
        const bool opened = realOutput.file != nullptr;
        EXPECT_EQ(checked, opened);
        EXPECT_EQ(checkedError, realOutput.error);
    }
    ::chmod(dir.str("readonly").c_str(), 0755);
}

TEST(DryRunFileSystem, FoldersAreOnlyRecordedWhereMkdirWouldWork) {
    TempDir dir;
    dir.write("file", "x");
    PosixFileSystem disk;
    DryRunFileSystem dryRun(disk);
    // The outcome of these calls shows only in the probes below. "a" must come before "a/b", whose
    // parent exists nowhere but in the run's records.
    dryRun.createDirectory(dir.str("a"));
    dryRun.createDirectory(dir.str("a/b"));     // inside a folder the run made
    dryRun.createDirectory(dir.str("none/c"));  // no parent
    dryRun.createDirectory(dir.str("file/d"));  // the parent is a file
    EXPECT_EQ(dryRun.probe(dir.str("a/b")), PathKind::Directory);
    EXPECT_EQ(dryRun.probe(dir.str("none/c")), PathKind::Missing);
    int error = 0;
    EXPECT_EQ(dryRun.probe(dir.str("file/d"), &error), PathKind::Missing);
    // The error tells a path below a regular file (ENOTDIR) from one that is merely absent
    // (ENOENT), the same distinction the system makes.
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_EQ(listFolder(dir.str()), std::vector<std::string>{"file"});
}

}  // namespace
}  // namespace vorlix::testing
