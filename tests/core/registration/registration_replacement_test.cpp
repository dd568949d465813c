// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <stop_token>
#include <filesystem>
#include <string>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "buffer_line_source.h"
#include "calc/calculation_reader.h"
#include "example_inputs.h"
#include "failing_calls.h"
#include "fake_file_system.h"
#include "platform/posix_file_system.h"
#include "registration/registration.h"
#include "registration_fixture.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using R = RegistrationResult;

// A stop asked for at any point before the end keeps the old file and leaves
// nothing beside it; progress counts the bytes read, up to the file's size.
TEST_F(Registration, StopKeepsTheOldFileAndProgressCountsTheBytesRead) {
    std::string big = "TOOL_TYPE,ball\nWORK_MAT,A,B\n";
    for (int i = 0; i < 50000; ++i) big += std::to_string(1 + i % 9) + ",800,300\n";
    struct Case {
        const char* name;
        bool stopAtStart;
        bool stopInQuestion;
        std::uint64_t stopAfterBytes;  // 0: never from the progress
    };
    const Case cases[] = {
        {"before it starts", true, false, 0},
        {"in the question, answered yes", false, true, 0},
        {"at the first progress", false, false, 1},
        {"half way", false, false, big.size() / 2},
    };
    const std::string cutFile = dir.write("in/big.csv", big);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("ntbl/COND/STANDARD/ball/big.csv", "old content");
        std::stop_source stop;
        if (c.stopAtStart) stop.request_stop();
        std::vector<std::uint64_t> progress;
        RunControl control{stop.get_token(), [&](std::uint64_t read, std::uint64_t size) {
                               EXPECT_EQ(size, big.size());
                               progress.push_back(read);
                               if (c.stopAfterBytes != 0 && read >= c.stopAfterBytes) stop.request_stop();
                           }};
        const RegistrationOutcome outcome = registerConditions(
            files, ntbl, cutFile, table,
            [&](const std::string&) {
                if (c.stopInQuestion) stop.request_stop();
                return true;
            },
            {}, {}, control);
        EXPECT_EQ(outcome.result, R::Cancelled);
        EXPECT_EQ(outcome.conditionFilePath, "");
        EXPECT_EQ(readFile(destination("big.csv")), "old content");
        EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"big.csv"});
        if (c.stopAfterBytes > 1) {
            ASSERT_FALSE(progress.empty());
            EXPECT_LT(progress.back(), big.size());
        }
    }

    // Unstopped: the bytes grow to the whole file, never past it.
    std::vector<std::uint64_t> progress;
    const RunControl control{{}, [&](std::uint64_t read, std::uint64_t) { progress.push_back(read); }};
    const RegistrationOutcome outcome = registerConditions(
        files, ntbl, cutFile, table, [](const std::string&) { return true; }, {}, {}, control);
    EXPECT_EQ(outcome.result, R::Registered);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), big.size());
    EXPECT_NE(readFile(destination("big.csv")), "old content");
}

TEST_F(Registration, AcceptedReplacementKeepsThePermissions) {
    const std::string old = dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old content");
    ::chmod(old.c_str(), 0640);
    ASSERT_EQ(runText("TOOL_TYPE,BALL\nWORK_MAT,Z\n1,1,1\n", true).result, R::Registered);
    EXPECT_EQ(questions, std::vector<std::string>{"cond1.csv"});
    EXPECT_NE(readFile(destination()).find("work-mat=Z\r\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(destination().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Registration, LateFailureKeepsThePreviousFile) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "previous registration");
    const RegistrationOutcome outcome =
        runText("TOOL_TYPE,ball\nWORK_MAT,A\n1,2,3\nWORK_MAT,B\n4,5,6\n7,8,\"9\n", true);
    EXPECT_EQ(outcome.result, R::CuttingRowsInvalid);
    EXPECT_EQ(readFile(destination()), "previous registration");
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
}

TEST_F(Registration, RegisteringAFileOntoItselfTouchesNothing) {
    // The cutting-condition file lies where its own condition file would go.
    const std::string self = dir.write("ntbl/COND/STANDARD/ball/self.csv", kExampleCut);
    EXPECT_EQ(run(self, true).result, R::CondFileCannotOpen);
    EXPECT_EQ(questions, std::vector<std::string>{"self.csv"});
    EXPECT_EQ(readFile(self), kExampleCut);
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"self.csv"});
}

TEST_F(Registration, UnwritableDestinationsAreFoundAtTheOpen) {
    struct Case {
        const char* name;
        void (*prepare)(const TempDir&);
        bool asks;
    };
    const Case cases[] = {
        {"a folder stands where the file goes",
         [](const TempDir& d) { d.mkdir("ntbl/COND/STANDARD/ball/cond1.csv/inner"); }, true},
        {"a file stands where the tool folder goes",
         [](const TempDir& d) { d.write("ntbl/COND/STANDARD/ball", "x"); }, false},
        {"a file stands where STANDARD goes", [](const TempDir& d) { d.write("ntbl/COND/STANDARD", "x"); },
         false},
    };
    const std::string cutFile = dir.write("in/cond1.csv", kExampleCut);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ntbl + "/COND");
        dir.mkdir("ntbl/COND");
        c.prepare(dir);
        questions.clear();
        EXPECT_EQ(run(cutFile, true).result, R::CondFileCannotOpen);
        EXPECT_EQ(questions.size(), c.asks ? 1u : 0u);
        if (fs::is_directory(ntbl + "/COND/STANDARD/ball")) {
            EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
        }
    }
}

TEST_F(Registration, WriteFailureIsReportedAndReplacesNothing) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "kept");
    const std::string cutFile = dir.write("in/cond1.csv", kExampleCut);

    // A file size limit makes the write fail as a full disk would.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const RegistrationOutcome outcome = run(cutFile, true);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(outcome.result, R::CondFileCannotOpen);
    EXPECT_EQ(readFile(destination()), "kept");
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
}

TEST_F(Registration, RelativeCuttingFileWithoutSlashNamesTheFileWhole) {
    dir.write("in/cond1.csv", kExampleCut);
    const fs::path saved = fs::current_path();
    fs::current_path(dir.str("in"));
    const RegistrationOutcome outcome = run("cond1.csv");
    fs::current_path(saved);
    EXPECT_EQ(outcome.result, R::Registered);
    EXPECT_EQ(readFile(destination()), exampleOutput());
}

TEST_F(Registration, ToolTypeOnTheLastLineMakesOneBlockInItsFolder) {
    const RegistrationOutcome outcome = runText("WORK_MAT,A\n1,2,3\nWORK_MAT,B\n4,5,6\nTOOL_TYPE,TTap\n");
    ASSERT_EQ(outcome.result, R::Registered);
    EXPECT_EQ(outcome.conditionFilePath, ntbl + "/COND/STANDARD/ttap/cond1.csv");
    const std::string written = readFile(outcome.conditionFilePath);
    // Both names with both rows: one block of two sections.
    EXPECT_EQ(occurrences(written, "[COND]"), 2u);
    EXPECT_EQ(occurrences(written, "nc-cond,1.000,"), 2u);
    EXPECT_EQ(occurrences(written, "nc-cond,4.000,"), 2u);
}

// A link at the destination, which anyone who may write the shared folder can
// plant, is replaced by the condition file itself: nothing outside the tool
// type's folder is written. A link to the cutting-condition file is still
// registering the file onto itself: refused, and nothing touched.
TEST_F(Registration, SymbolicLinkAtTheDestinationIsReplacedItself) {
    struct Case {
        const char* name;
        std::string named;  // what the link names
        R result;
        bool asks;
    };
    const std::string cutFile = dir.write("in/cond1.csv", kExampleCut);
    const Case cases[] = {
        {"a file elsewhere", dir.write("home/.bashrc", "precious"), R::Registered, true},
        {"nothing: the link is an entry all the same", dir.str("home/missing"), R::Registered, true},
        {"the cutting-condition file", cutFile, R::CondFileCannotOpen, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ntbl + "/COND/STANDARD");
        dir.mkdir("ntbl/COND/STANDARD/ball");
        fs::create_symlink(c.named, destination());
        questions.clear();
        ASSERT_EQ(run(cutFile, true).result, c.result);
        EXPECT_EQ(questions.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(readFile(cutFile), kExampleCut);
        if (c.result == R::Registered) {
            EXPECT_FALSE(fs::is_symlink(destination()));
            EXPECT_EQ(readFile(destination()), exampleOutput());
        } else {
            EXPECT_TRUE(fs::is_symlink(destination()));
        }
        if (fs::exists(dir.str("home/.bashrc"))) {
            EXPECT_EQ(readFile(dir.str("home/.bashrc")), "precious");
        }
        EXPECT_FALSE(fs::exists(dir.str("home/missing")));
        EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
    }
}

// Neither a field beyond the double range nor a product that overflows puts a
// non-number into the condition file.
TEST_F(Registration, NoNonNumberReachesTheConditionFile) {
    const std::string huge = "1" + std::string(309, '0');   // reads as infinity: no row
    const std::string large = "1" + std::string(308, '0');  // 1e308: × R8 3.0 overflows
    const RegistrationOutcome outcome =
        runText("TOOL_TYPE,ball\nWORK_MAT,M\n" + huge + ",800,300\n" + large + ",800,300\n1.0,800,300\n");
    ASSERT_EQ(outcome.result, R::Registered);
    EXPECT_EQ(readFile(destination()),
              "[COND]\r\nwork-mat=M\r\nprcscls=4\r\ndown-flag=0\r\npitch-flag=0\r\n"
              "#cut-cond,cut-dia,tls-tukilen,spindl,cutfeed,aprfeed,extfeed,pfdfeed,sldfeed,slowdnhgt\r\n"
              "nc-cond,1.000,3.000,640,300.000,150.000,600.000,90.000,450.000,0.250\r\n"
              "#cal-cond,cut-dia,tls-tukilen,d-pitch,h-pitch,scltol,thick\r\n"
              "cal-cond,1.000,3.000,0.100,0.050,0.010,0.200\r\n");
}

// Records are formatted on worker threads in pieces and written in order:
// the file is the same for any number of threads and any size of piece,
// with the tool type first or last, blocks of one row or of thousands.
TEST_F(Registration, TheFileDoesNotDependOnTheThreads) {
    std::string body = "# generated\nWORK_MAT,A,B\n1.5,800,300\nD,S,F\n";
    for (int i = 0; i < 6000; ++i)
        body += std::to_string(1 + i % 20) + "." + std::to_string(i % 10) + ",900,\"120\"\n";
    body += "WORK_MAT,C\n2,500,90\nWORK_MAT,D\nWORK_MAT,E\n";
    for (int i = 0; i < 300; ++i) body += "3.25," + std::to_string(100 + i) + ",45.5\n";
    for (const std::string& text : {"TOOL_TYPE,ball\n" + body, body + "TOOL_TYPE,ball\n"}) {
        std::string first;
        // The last two hold 100 rows in memory and read the rest back from a scratch file.
        for (StreamOptions options : {StreamOptions{0, 4096}, StreamOptions{3, 7}, StreamOptions{},
                                      StreamOptions{0, 4096, 24 * 100}, StreamOptions{3, 7, 24 * 100}}) {
            SCOPED_TRACE(::testing::Message() << options.workers << " workers, " << options.recordsPerUnit);
            const RegistrationOutcome outcome = registerConditions(
                files, ntbl, dir.write("in/cond1.csv", text), table, [](const std::string&) { return true; },
                options);
            ASSERT_EQ(outcome.result, R::Registered);
            const std::string written = readFile(destination());
            if (first.empty()) first = written;
            EXPECT_TRUE(written == first);  // over a megabyte: no dump of both
        }
        // First: blocks A B, C and D E; last: one block of all five names and all rows.
        EXPECT_EQ(occurrences(first, "\nnc-cond,"), text.rfind("TOOL_TYPE", 0) == 0 ? 12603u : 31510u);
    }
}

// Rows beyond the memory go to a scratch file; when it cannot be made or
// written the registration fails as a write of the condition file does, with
// the reason, and the old file stays.
TEST_F(Registration, ASpillThatFailsKeepsTheOldFile) {
    using Call = FailingCalls::Call;
    std::string text = "TOOL_TYPE,ball\nWORK_MAT,A\n";
    for (int i = 0; i < 20000; ++i) text += std::to_string(1 + i % 20) + ".5,900,120\n";
    const std::string cutFile = dir.write("in/cond1.csv", text);
    for (auto [call, error] : {std::pair{Call::OpenUnnamed, EOPNOTSUPP}, std::pair{Call::Write, ENOSPC}}) {
        SCOPED_TRACE(error);
        dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
        FailingCalls calls;
        calls.failFrom(call, 1, error);
        StreamOptions options{2, 64, 24 * 100, &calls};
        const RegistrationOutcome outcome = registerConditions(
            files, ntbl, cutFile, table, [](const std::string&) { return true; }, options);
        EXPECT_EQ(outcome.result, R::CondFileCannotOpen);
        EXPECT_EQ(outcome.systemError, error);
        EXPECT_EQ(readFile(destination()), "old");
        EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
    }
}

// The same procedure over a file system in memory whose replacement fails at
// each of its steps: the old file stays, and nothing is left open.
TEST(RegistrationInMemory, EveryFailingStepOfTheReplacementKeepsTheOldFile) {
    using Step = FakeFileSystem::Step;
    const CalcTable table = exampleTable();
    for (Step step : {Step::Open, Step::Write, Step::Sync, Step::Close, Step::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        FakeFileSystem files;
        files.addFolder("/n");
        files.addFolder("/n/COND");
        files.addFolder("/n/COND/STANDARD");
        files.addFolder("/n/COND/STANDARD/ball");
        files.addFile("/n/COND/STANDARD/ball/c.csv", "old");
        files.addFile("/in/c.csv", kExampleCut);
        files.addFolder("/in");
        files.failAt = step;
        const RegistrationOutcome outcome =
            registerConditions(files, "/n", "/in/c.csv", table, [](const std::string&) { return true; });
        EXPECT_EQ(outcome.result, R::CondFileCannotOpen);
        EXPECT_EQ(outcome.conditionFilePath, "");
        EXPECT_EQ(files.content("/n/COND/STANDARD/ball/c.csv"), "old");
        EXPECT_EQ(files.openReplacements, 0);
    }
}

TEST(RegistrationInMemory, CreatesTheMissingFoldersBelowCondOnly) {
    FakeFileSystem files;
    files.addFolder("/n");
    files.addFolder("/n/COND");
    files.addFolder("/in");
    files.addFile("/in/c.csv", kExampleCut);
    const RegistrationOutcome outcome =
        registerConditions(files, "/n", "/in/c.csv", exampleTable(), [](const std::string&) { return true; });
    EXPECT_EQ(outcome.result, R::Registered);
    EXPECT_EQ(files.createdFolders, (std::vector<std::string>{"/n/COND/STANDARD", "/n/COND/STANDARD/ball"}));
    EXPECT_EQ(files.content("/n/COND/STANDARD/ball/c.csv"), exampleOutput());
}

}  // namespace
}  // namespace vorlix::testing
