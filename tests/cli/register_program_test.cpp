// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "register_command_fixture.h"
#include "scoped_env.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

struct Exit {
    int status = -1;  // the exit status, or -1 when a signal ended the program
    int signal = 0;
};

Exit waitFor(pid_t pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    if (WIFSIGNALED(raw)) return {-1, WTERMSIG(raw)};
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0};
}

// The installed program with standard output on `stdoutFd`, standard error into
// `errPath`, standard input from /dev/null, and the signal dispositions of a shell.
Exit runProgram(const std::vector<std::string>& args, int stdoutFd, const std::string& errPath) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(stdoutFd, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        std::vector<char*> argv{const_cast<char*>(VORLIX_REGISTER_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return waitFor(pid);
}

TEST_F(RegisterCommand, RealProgramIntoAPipeWhoseReaderIsGone) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const std::string err = dir.str("err.txt");
    const Exit e = runProgram({cutFile, calFile, ntbl}, fds[1], err);
    ::close(fds[1]);
    // The reader took what it wanted: the run ends quietly with the status of its work.
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(readFile(err), "vorlix-register: [2102] " + en(2102) + "\n");
    EXPECT_EQ(readFile(destination), exampleOutput());
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});

    // Through a shell into `true`, which may or may not have gone when the path comes.
    const std::string script =
        dir.write("pipe.sh", "'" VORLIX_REGISTER_PATH "' --yes '" + cutFile + "' '" + calFile + "' '" + ntbl +
                                 "' 2>/dev/null </dev/null | true\nexit ${PIPESTATUS[0]}\n");
    const int raw = std::system(("bash '" + script + "'").c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    EXPECT_EQ(status, 0);  // 141 would be death by SIGPIPE, 6 a write reported as failed
    EXPECT_EQ(readFile(destination), exampleOutput());

    // `--history | head`: a listing whose reader went away ends quietly too.
    const ScopedEnv state("XDG_STATE_HOME", dir.str("state"));
    const int devNull = ::open("/dev/null", O_WRONLY);
    ASSERT_EQ(runProgram({"--yes", cutFile, calFile, ntbl}, devNull, err).status, 0);  // keeps a version
    ::close(devNull);
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const Exit listed = runProgram({"--history"}, fds[1], err);
    ::close(fds[1]);
    EXPECT_EQ(listed.signal, 0);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(readFile(err), "");
}

// The installed program on real files: exit status, streams, and the file.
TEST_F(RegisterCommand, RealProgramEndToEnd) {
    const std::string out = dir.str("out.txt");
    const std::string err = dir.str("err.txt");
    auto shell = [&](const std::string& extra) {
        const std::string cmd = "'" VORLIX_REGISTER_PATH "' " + extra + " '" + cutFile + "' '" + calFile +
                                "' '" + ntbl + "' >'" + out + "' 2>'" + err + "' </dev/null";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(shell("-L:JPN"), 0);
    EXPECT_EQ(readFile(out), destination + "\n");
    EXPECT_EQ(readFile(destination).substr(0, 24), "[COND]\r\nwork-mat=MAT-A\r\n");
    EXPECT_EQ(shell(""), 1);  // asked, standard input is no terminal: not replaced
    EXPECT_EQ(readFile(err),
              "vorlix-register: " + destination + ": the existing condition file was kept (not replaced)\n");
    EXPECT_EQ(shell("--yes"), 0);

    // A batch at night: quiet, two files, and the check before it.
    const std::string second = dir.write("in/cond2.csv", kExampleCut);
    EXPECT_EQ(shell("--check -q '" + second + "'"), 0);
    EXPECT_EQ(readFile(out), ntbl + "/COND/STANDARD/ball/cond2.csv: would create (3 sections, 10 records)\n" +
                                 destination + ": would replace (3 sections, 10 records)\n");
    EXPECT_FALSE(fs::exists(ntbl + "/COND/STANDARD/ball/cond2.csv"));
    EXPECT_EQ(shell("-q --yes '" + second + "'"), 0);
    EXPECT_EQ(readFile(err), "");
    EXPECT_EQ(readFile(out), "");
    EXPECT_EQ(readFile(ntbl + "/COND/STANDARD/ball/cond2.csv"), exampleOutput());

    // A write failure (file size limit) is an error, and the file stays as it was.
    const std::string before = readFile(destination);
    std::string big = "TOOL_TYPE,ball\nWORK_MAT,A\n";
    for (int i = 0; i < 400; ++i) big += "1,1,1\n";
    dir.write("in/cond1.csv", big);
    const std::string cmd = "ulimit -f 1; '" VORLIX_REGISTER_PATH "' --yes '" + cutFile + "' '" + calFile +
                            "' '" + ntbl + "' >/dev/null 2>'" + err + "'";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 5);
    EXPECT_EQ(readFile(err), "vorlix-register: Destination: " + destination + "\nvorlix-register: " +
                                 destination + ": [2016] " + en(2016) + ": File too large\n");
    EXPECT_EQ(readFile(destination), before);
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), (std::vector<std::string>{"cond1.csv", "cond2.csv"}));
}

std::string textOf(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool startsWithMeaning(std::string_view line, std::string_view meaning) {
    if (line.size() < meaning.size() || meaning.empty()) return false;
    const bool firstAgrees = std::tolower(static_cast<unsigned char>(line[0])) == meaning[0];
    return firstAgrees && line.substr(1, meaning.size() - 1) == meaning.substr(1) &&
           (line.size() == meaning.size() ||
            std::string_view(" .:;,").find(line[meaning.size()]) != std::string_view::npos);
}

// --help prints the table; the manual page and the README must say the same.
TEST(ExitStatusTable, HelpManualPageAndReadmeAgree) {
    const Outcome help = runCommand({"--help"});
    std::istringstream page(textOf(VORLIX_SOURCE_DIR "/docs/man/vorlix-register.1.in"));
    std::istringstream readme(textOf(VORLIX_SOURCE_DIR "/README.md"));
    // The page: ".TP", ".B <status>", then the line that opens with the meaning.
    std::vector<std::pair<int, std::string>> pageRows, readmeRows;
    bool inSection = false;
    std::string previous, line;
    std::optional<int> status;
    while (std::getline(page, line)) {
        if (line.rfind(".SH ", 0) == 0) inSection = line == ".SH EXIT STATUS";
        if (!inSection) continue;
        if (status) pageRows.emplace_back(*status, line);
        status.reset();
        if (previous == ".TP" && line.size() == 4 && line.rfind(".B ", 0) == 0 && std::isdigit(line[3]) != 0)
            status = line[3] - '0';
        previous = line;
    }
    // The README: rows "| <status> | <meaning> |" of the table headed "| Status | Meaning |".
    bool inTable = false;
    while (std::getline(readme, line)) {
        if (line == "| Status | Meaning |") inTable = true;
        if (line.empty()) inTable = false;
        if (inTable && line.size() > 8 && line.rfind("| ", 0) == 0 && std::isdigit(line[2]) != 0 &&
            line.substr(3, 3) == " | " && line.substr(line.size() - 2) == " |")
            readmeRows.emplace_back(line[2] - '0', line.substr(6, line.size() - 8));
    }

    const std::span<const cli::ExitStatusMeaning> table = cli::exitStatuses();
    ASSERT_EQ(pageRows.size(), table.size());
    ASSERT_EQ(readmeRows.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const cli::ExitStatusMeaning& row = table[i];
        SCOPED_TRACE(row.status);
        EXPECT_EQ(pageRows[i].first, row.status);
        EXPECT_TRUE(startsWithMeaning(pageRows[i].second, row.meaning)) << pageRows[i].second;
        EXPECT_EQ(readmeRows[i].first, row.status);
        EXPECT_TRUE(startsWithMeaning(readmeRows[i].second, row.meaning)) << readmeRows[i].second;
        EXPECT_NE(help.out.find("\n  " + std::to_string(row.status) + "  " + std::string(row.meaning) + "\n"),
                  std::string::npos);
        if (i > 0) {
            EXPECT_LT(table[i - 1].status, row.status);
        }
    }
}

}  // namespace
}  // namespace vorlix::testing
