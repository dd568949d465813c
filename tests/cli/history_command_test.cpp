// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "example_inputs.h"
#include "register_command.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

// Runs the register command in process and checks its history: what a replaced condition file
// leaves behind, how it is listed, and how a restore brings it back. The fixture points the
// command at a scratch tree, and run() passes it arguments and typed answers, then returns the
// exit status and both output streams. A typical test registers over a standing file, which makes
// a version, then lists or restores and compares the destination's bytes. Calls within one test
// share the files on disk, so their order matters.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Counts the lines of `text` that hold `part`.
std::size_t linesWith(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    std::istringstream lines(text);
    // A line counts once however often it holds the part: "a a", "b", "a" searched for "a" gives
    // 2. A part that spans a line break is never found.
    for (std::string line; std::getline(lines, line);) n += line.find(part) != std::string::npos ? 1u : 0u;
    return n;
}

std::optional<std::string> attribute(const std::string& path, const char* name) {
    char value[1024];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    // An attribute that is absent and one longer than the buffer both end here, since getxattr
    // fails with a value that does not fit.
    if (n < 0) return std::nullopt;
    // The length is passed because a binary value may hold zero bytes, which would cut a plain C
    // string short.
    return std::string(value, static_cast<std::size_t>(n));
}

// vorlix-register in process, its history in a scratch folder of its own.
class HistoryCommand : public ::testing::Test {
protected:
    // The initialisers already call dir.str(), which works because dir is declared before the
    // environment members. The two limits get no value here; a test that needs one sets its own
    // ScopedEnv.
    HistoryCommand()
        : state_("XDG_STATE_HOME", dir.str("state")),
          config_("XDG_CONFIG_HOME", dir.str("config")),
          versions_("VORLIX_HISTORY_VERSIONS", std::nullopt),
          bytes_("VORLIX_HISTORY_BYTES", std::nullopt) {
        // Only the folders down to COND are made. The destination does not exist yet, and
        // registerOver() relies on that to know whether it must write the old file.
        dir.mkdir("ntbl/COND");
        cutFile = dir.write("in/cond1.csv", kExampleCut);
        calFile = dir.write("in/calc.csv", kExampleCalc);
        ntbl = dir.str("ntbl");
        destination = ntbl + "/COND/STANDARD/ball/cond1.csv";
    }

    Outcome run(std::vector<std::string> args, const std::string& input = {}, bool terminal = false) {
        // The views point into args, which is taken by value and so lives until the command has
        // returned.
        std::vector<std::string_view> views(args.begin(), args.end());
        std::istringstream in(input);
        std::ostringstream out, err;
        cli::Environment env;
        env.stdinIsTerminal = terminal;
        const int status = cli::runRegisterCommand(views, env, in, out, err);
        return {status, out.str(), err.str()};
    }
    // The destination made to stand with `content`, then registered over.
    Outcome registerOver(const std::string& content, std::vector<std::string> options = {"--yes"}) {
        // Content is used only when no file stands there. A second call in the same test replaces
        // whatever the first one left, whatever content it is given.
        if (!fs::exists(destination)) dir.write("ntbl/COND/STANDARD/ball/cond1.csv", content);
        // The options go first and the three paths follow in the order cut file, calculation file,
        // table folder.
        options.insert(options.end(), {cutFile, calFile, ntbl});
        return run(options);
    }
    // Another registration's input: the example with its first speed changed.
    void changeInput(int n) {
        // Starts from the example each time, so changes do not add up: n = 1 gives 801 and n = 10
        // gives 810. The file is written to the path cutFile already names.
        std::string cut = kExampleCut;
        cut.replace(cut.find("800"), 3, std::to_string(800 + n));
        dir.write("in/cond1.csv", cut);
    }

    TempDir dir;
    std::string cutFile, calFile, ntbl, destination;

private:
    // Declared after dir, so these are destroyed first and the variables stop naming the scratch
    // folder before dir goes.
    ScopedEnv state_, config_, versions_, bytes_;
};

TEST_F(HistoryCommand, RestoreGivesBackTheOldBytesModeAndAcl) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "[COND]\r\nwork-mat=TUNED\r\n");
    ASSERT_EQ(0, ::chmod(destination.c_str(), 0640));
    // The owner's ACL: user::rw- user:12345:r-- group::r-- mask::r-- other::---
    const std::string acl(
        "\x02\0\0\0"
        "\x01\0\x06\0\xff\xff\xff\xff"
        "\x02\0\x04\0\x39\x30\0\0"
        "\x04\0\x04\0\xff\xff\xff\xff"
        "\x10\0\x04\0\xff\xff\xff\xff"
        "\x20\0\0\0\xff\xff\xff\xff",
        44);
    // A file system without ACL support refuses this; the test then goes on and checks the bytes
    // and the mode alone.
    const bool aclTaken =
        ::setxattr(destination.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const std::string old = readFile(destination);
    struct stat before {};
    // Taken after the ACL is set, because setting one can rewrite the group bits of the mode.
    ASSERT_EQ(0, ::stat(destination.c_str(), &before));

    const Outcome registered = run({"--yes", cutFile, calFile, ntbl});
    ASSERT_EQ(registered.status, 0) << registered.err;
    EXPECT_EQ(linesWith(registered.err, "[2020]"), 0u);
    // Without a real change here, the comparison after the restore would prove nothing.
    ASSERT_NE(readFile(destination), old);

    const Outcome listed = run({"--history", destination});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out.substr(0, destination.size() + 1), destination + "\n");
    // The version is listed with the size of the old file and the inputs of the registration that
    // replaced it. The old content is 24 bytes long, so the line holds "24 bytes" and then the two
    // paths.
    EXPECT_EQ(linesWith(listed.out, std::to_string(old.size()) + " bytes  " + cutFile + " " + calFile), 1u);

    const Outcome restored = run({"--yes", "--restore", destination});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out, destination + "\n");
    EXPECT_EQ(linesWith(restored.err, "[2103] The condition file was restored."), 1u);
    EXPECT_EQ(readFile(destination), old);
    struct stat after {};
    ASSERT_EQ(0, ::stat(destination.c_str(), &after));
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    if (aclTaken) {
        EXPECT_EQ(attribute(destination, "system.posix_acl_access"), acl);
    }
    // No temporary left beside it.
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
}

TEST_F(HistoryCommand, RestoreAsksAndRefusesAsARegistrationDoes) {
    ASSERT_EQ(registerOver("old").status, 0);
    const std::string written = readFile(destination);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        bool terminal;
    };
    // Three ways to decline. None of them changes the file, so the cases can share one history and
    // run in any order.
    const Case cases[] = {
        {"no terminal, no --yes", {"--restore", destination}, "", false},
        {"--no", {"--no", "--restore", destination}, "", false},
        {"answered no", {"--restore", destination}, "n\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.args, c.input, c.terminal);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // As a registration says it: the file kept, whether asked on the terminal or not.
        EXPECT_EQ(linesWith(r.err, "the existing condition file was kept (not replaced)"), 1u);
        // The question itself is printed only when there is a terminal to answer it.
        EXPECT_EQ(linesWith(r.err, "[2201]"), c.terminal ? 1u : 0u);
        EXPECT_EQ(readFile(destination), written);
    }
    const Outcome yes = run({"--restore", destination}, "y\n", true);
    EXPECT_EQ(yes.status, 0);
    EXPECT_EQ(readFile(destination), "old");
}

TEST_F(HistoryCommand, AFileChangedSinceAsksASecondQuestion) {
    ASSERT_EQ(registerOver("old").status, 0);
    // A colleague replaces the file without the history.
    dir.write("ntbl/COND/STANDARD/ball/colleague.tmp", "theirs");
    // The rename puts another file at the path, so the destination is no longer what the
    // registration wrote.
    ASSERT_EQ(0, std::rename((ntbl + "/COND/STANDARD/ball/colleague.tmp").c_str(), destination.c_str()));
    // The first answer accepts the restore, the second declines to replace the changed file.
    const Outcome declined = run({"--restore", destination}, "y\nn\n", true);
    EXPECT_EQ(declined.status, 1);
    EXPECT_EQ(linesWith(declined.err, "[2202]"), 1u);
    EXPECT_EQ(readFile(destination), "theirs");

    // Both questions come again, since the declined run left the file and its history as they
    // were.
    const Outcome restored = run({"--restore", destination}, "y\ny\n", true);
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(readFile(destination), "old");
    // The colleague's file is a version now, so this restore can be undone too.
    const Outcome undone = run({"--yes", "--restore", destination});
    EXPECT_EQ(undone.status, 0);
    EXPECT_EQ(readFile(destination), "theirs");
}

// A colleague's link in place of the tool type's folder: the restore is refused, in text and
// in JSON, with the reason a registration gives.
TEST_F(HistoryCommand, ARestoreRefusedByAColleaguesLinkSaysWhy) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the link to another user";
    ASSERT_EQ(registerOver("old").status, 0);
    const std::string ball = ntbl + "/COND/STANDARD/ball";
    const std::string elsewhere = dir.mkdir("home/alice");
    // The real folder is moved aside so that the destination's path now leads through the link.
    fs::rename(ball, ball + ".aside");
    fs::create_symlink(elsewhere, ball);
    // lchown changes the link itself; chown would follow it and change the folder it points to.
    ASSERT_EQ(::lchown(ball.c_str(), 65534, 65534), 0);

    const Outcome text = run({"--yes", "--restore", destination});
    EXPECT_EQ(text.status, 5) << text.err;
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(linesWith(text.err, "[2016]"), 1u) << text.err;
    EXPECT_EQ(linesWith(text.err, destination + ": [2016]"), 1u) << text.err;
    EXPECT_TRUE(text.err.ends_with(": link owned by another user\n")) << text.err;

    const Outcome json = run({"--json", "--yes", "--restore", destination});
    EXPECT_EQ(json.status, 5);
    // With --json the failure is read from standard output, where the text form leaves that stream
    // empty.
    EXPECT_EQ(linesWith(json.out, "\"event\":\"failed\""), 1u) << json.out;
    EXPECT_EQ(linesWith(json.out, "\"reason\":\"link owned by another user\""), 1u) << json.out;

    const Outcome ja = run({"-L:JPN", "--yes", "--restore", destination});
    EXPECT_TRUE(ja.err.ends_with(": 他のユーザーが所有するリンク\n")) << ja.err;
    // Nothing was written through the link in any of the three runs.
    EXPECT_EQ(listFolder(elsewhere), std::vector<std::string>{});
}

TEST_F(HistoryCommand, ElevenReplacementsListTheTenNewest) {
    ASSERT_EQ(registerOver("replacement 0").status, 0);
    std::vector<std::string> replaced{"replacement 0"};
    for (int i = 1; i <= 10; ++i) {
        // Read before the next registration, so replaced[i] is the content that replacement i
        // displaced.
        replaced.push_back(readFile(destination));
        changeInput(i);
        ASSERT_EQ(run({"--yes", cutFile, calFile, ntbl}).status, 0);
    }
    const Outcome listed = run({"--history", destination});
    EXPECT_EQ(listed.status, 0);
    // The spaces on both sides keep 1 from matching inside 10.
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(linesWith(listed.out, "  " + std::to_string(n) + "  "), 1u) << n;
    EXPECT_EQ(linesWith(listed.out, "  11  "), 0u);
    // Version 10 is the second oldest: the first was pruned.
    ASSERT_EQ(run({"--yes", "--restore", destination, "--version", "10"}).status, 0);
    // After eleven replacements version n is replaced[11 - n]: version 1 is replaced[10], version
    // 10 is replaced[1], and replaced[0] is gone.
    EXPECT_EQ(readFile(destination), replaced[1]);
    const Outcome none = run({"--yes", "--restore", destination, "--version=12"});
    EXPECT_EQ(none.status, 3);
    EXPECT_EQ(linesWith(none.err, "[2021]"), 1u);
}

// A file larger than the whole history: set small here instead of writing 2 GiB.
TEST_F(HistoryCommand, AFileLargerThanTheHistoryIsReplacedSayingItWasNotKept) {
    const ScopedEnv small("VORLIX_HISTORY_BYTES", "1K");
    const std::string large(4096, 'x');
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--yes"}, std::vector<std::string>{"--yes", "-q"}}) {
        SCOPED_TRACE(options.size());
        // Written anew for each round, as the round before left the registered file in its place.
        dir.write("ntbl/COND/STANDARD/ball/cond1.csv", large);
        const Outcome r = registerOver(large, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, options.size() == 1 ? destination + "\n" : "");  // -q: nothing but the warning
        EXPECT_EQ(linesWith(r.err,
                            "[2020] The condition file that was replaced could not be kept in the history; "
                            "this registration cannot be undone."),
                  1u);
        EXPECT_NE(readFile(destination), large);
    }
    // Turned off, the history keeps nothing and says nothing.
    const ScopedEnv off("VORLIX_HISTORY_VERSIONS", "0");
    const Outcome r = registerOver("", {"--yes"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(linesWith(r.err, "[2020]"), 0u);
}

TEST_F(HistoryCommand, ARegistrationThatDoesNotHappenKeepsNothing) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    EXPECT_EQ(registerOver("old", {"--no"}).status, 1);
    // A check succeeds with status 0 though it replaces nothing, so the status alone does not show
    // that a version was made.
    EXPECT_EQ(registerOver("old", {"--check"}).status, 0);
    EXPECT_EQ(readFile(destination), "old");
    const Outcome listed = run({"--history", destination});
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(linesWith(listed.err, "[2021]"), 1u);
}

TEST_F(HistoryCommand, UsageErrors) {
    // The paths a and b need not exist: each case is refused for its arguments, with status 2.
    const std::vector<std::vector<std::string>> cases = {
        {"--restore"},
        {"--restore", "a", "b"},
        {"--history", "--restore", "a"},
        {"--restore", "a", "--version"},
        {"--restore", "a", "--version", "0"},
        {"--restore", "a", "--version=x"},
        {"--restore", "--check", "a"},
        {"--history", "--yes"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size());
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
    }
    // Without --restore, --version still shows the version.
    EXPECT_EQ(run({"--version"}).status, 0);
}

TEST_F(HistoryCommand, IgnoredSettingsAreShownOnce) {
    dir.write("config/vorlix/history.conf", "versions = many\nbytes = 1M\n");
    const Outcome r = registerOver("old");
    EXPECT_EQ(r.status, 0);
    // The note gives the file, the line number and the line as written. The valid second line gets
    // none here.
    EXPECT_EQ(linesWith(r.err, "ignored setting: history.conf:1: versions = many"), 1u);
}

TEST_F(HistoryCommand, ARecordThatCannotBeReadIsAnUnusableVersion) {
    ASSERT_EQ(registerOver("old").status, 0);
    // The record turned into a FIFO: reading it would hang, and it is no record.
    std::string record;
    // The search goes through all levels, so the test does not depend on how the history names its
    // folders. One registration over a file has made one version.
    for (const auto& f : fs::recursive_directory_iterator(dir.str("state/vorlix/history")))
        if (f.path().filename() == "record") record = f.path().string();
    ASSERT_FALSE(record.empty());
    // Removed first, because mkfifo fails when the name is already taken.
    ASSERT_EQ(0, std::remove(record.c_str()));
    ASSERT_EQ(0, ::mkfifo(record.c_str(), 0600));
    const std::string written = readFile(destination);
    const Outcome r = run({"--yes", "--restore", destination});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(linesWith(r.err, "[2022]"), 1u) << r.err;
    // A version that is there but unusable is told apart from having no version at all.
    EXPECT_EQ(linesWith(r.err, "[2021]"), 0u);
    EXPECT_EQ(readFile(destination), written);
}

TEST_F(HistoryCommand, AHistoryConfThatIsAFifoIsIgnoredWithANote) {
    dir.mkdir("config/vorlix");
    const std::string conf = dir.str("config/vorlix/history.conf");
    ASSERT_EQ(0, ::mkfifo(conf.c_str(), 0600));
    // That this call returns is part of the test: a plain open of a FIFO for reading waits until
    // something writes to it.
    const Outcome r = registerOver("old");
    EXPECT_EQ(r.status, 0);
    // Here the note names the whole path and no line, as no line was read.
    EXPECT_EQ(linesWith(r.err, "ignored setting: " + conf), 1u) << r.err;
}

}  // namespace
}  // namespace vorlix::testing
