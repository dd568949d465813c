// SPDX-License-Identifier: MIT
// The real program in a machining-technology folder that others share: links
// and files planted by someone else, names as long as the file system takes,
// a file-size limit, and runs ended by a signal while they write.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "example_inputs.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process on a scratch folder tree and judges it by its exit
// status, its two output streams and what is on disk afterwards. Program forks and execs it from a
// fixed starting state; SharedFolder lays out the tree, and its run() waits for the result.
// EndedWhileWriting starts the program itself, watches /proc until a file is open in the
// destination folder, then sends the signal. Runs within a test share out.txt and err.txt, so
// these must be read before the next run truncates them.
struct Limits {
    // Empty leaves the limit inherited from the test process in place.
    std::optional<rlim_t> fileSize;  // bytes, as `ulimit -f` sets it
};

// The program started as a shell would start it: default signal actions,
// umask 022, standard input from /dev/null, its output into files.
class Program {
public:
    // Everything after the fork runs in the child, which never returns from here: it either
    // becomes the program or leaves through _exit, so no test code or destructor runs twice.
    // Statuses 120, 121 and 127 mean that the size limit, the redirection or the exec failed, not
    // that the program gave a verdict.
    Program(const std::vector<std::string>& args, const std::string& out, const std::string& err,
            Limits limits = {}) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        // Ignored signals and the signal mask survive exec, so a test runner started with SIGINT
        // ignored or SIGTERM blocked would otherwise change how the program ends.
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGXFSZ, SIGPIPE}) ::signal(sig, SIG_DFL);
        const rlimit noCore{0, 0};  // SIGQUIT would dump one
        ::setrlimit(RLIMIT_CORE, &noCore);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::umask(022);
        // Set in the child alone, so the test process can still write files of any size. The hard
        // limit is lowered together with the soft one.
        if (limits.fileSize) {
            const rlimit limit{*limits.fileSize, *limits.fileSize};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(120);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The original descriptors stay open across the exec too. They point outside the
        // destination folder, so writesInto() does not count them.
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0)
            ::_exit(121);
        // The array borrows the strings' own buffers; they live in the child's copy of args until
        // execv replaces the process.
        std::vector<char*> argv{const_cast<char*>(VORLIX_REGISTER_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Reached without a wait when an ASSERT leaves the test early: the child is killed and reaped,
    // so it can't go on writing while the scratch folder is being removed.
    ~Program() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    // Two copies would both try to kill and reap the same process.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    // The wait status.
    int wait() {
        // A child can be reaped just once, so the status is kept and later calls return it again.
        // A clean exit gives 0, which is why "not yet waited" is -1.
        if (status_ < 0) ::waitpid(pid_, &status_, 0);
        return status_;
    }
    // True once the program holds a file open in `folder`: the condition
    // file's new content, named or not.
    bool writesInto(const std::string& folder) const {
        // Descriptors can close between the listing and the reading of their links; with an error
        // code this counts as no match instead of throwing.
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
            const std::string target = fs::read_symlink(fd.path(), ec).string();
            // The slash keeps out the folder itself and neighbours whose names merely begin the
            // same: for ".../ball", neither ".../ball" nor ".../ball2/x" matches. The kernel
            // reports resolved paths, so `folder` must be given without symbolic links in it.
            if (!ec && target.rfind(folder + "/", 0) == 0) return true;
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    // Negative until wait() has reaped the child; the destructor relies on this to decide whether
    // to kill.
    int status_ = -1;
};

// Each test gets a new fixture and so its own tree, with the tool type's folder present and empty.
class SharedFolder : public ::testing::Test {
protected:
    SharedFolder() {
        dir.mkdir("ntbl/COND/STANDARD/ball");
        calFile = dir.write("in/calc.csv", kExampleCalc);
    }

    // Registers `cutFile` answering Yes; the exit status, or -signal.
    int run(const std::string& cutFile, Limits limits = {}) {
        Program program({"--yes", cutFile, calFile, ntbl}, out, err, limits);
        const int status = program.wait();
        // Without WUNTRACED, waitpid reports just ended children, so what did not exit was ended
        // by a signal. The minus sign keeps the two apart: exit status 9 is 9, death by SIGKILL is
        // -9.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    // Without a name this is the folder itself, with no trailing slash, as writesInto() needs it.
    std::string ball(const std::string& name = "") const {
        return ntbl + "/COND/STANDARD/ball" + (name.empty() ? "" : "/" + name);
    }

    // Must stay the first member: the initializers below call it, and being destroyed last it
    // outlives the paths made from it.
    TempDir dir;
    std::string ntbl = dir.str("ntbl");
    std::string calFile;
    std::string out = dir.str("out.txt");
    std::string err = dir.str("err.txt");
};

TEST_F(SharedFolder, LinkAtTheDestinationIsReplacedNotWrittenThrough) {
    const std::string bashrc = dir.write("home/.bashrc", "precious\n");
    fs::create_symlink(bashrc, ball("cond1.csv"));
    ASSERT_EQ(run(dir.write("in/cond1.csv", kExampleCut)), 0) << readFile(err);
    EXPECT_EQ(readFile(bashrc), "precious\n");
    EXPECT_FALSE(fs::is_symlink(ball("cond1.csv")));
    // The first 8 bytes are the six of "[COND]" and the CR LF, enough to show that a condition
    // file was written here.
    EXPECT_EQ(readFile(ball("cond1.csv")).substr(0, 8), "[COND]\r\n");
    // The full listing also proves that no temporary file was left beside the result.
    EXPECT_EQ(listFolder(ball()), std::vector<std::string>{"cond1.csv"});
}

// Administrators move STANDARD or a tool type's folder and leave a link: the
// file goes where the link leads.
TEST_F(SharedFolder, LinksOnTheFoldersAreFollowed) {
    struct Case {
        const char* name;
        const char* link;    // below ntbl
        const char* target;  // below the scratch folder
    };
    const Case cases[] = {{"STANDARD moved", "COND/STANDARD", "moved/STANDARD"},
                          {"the tool type's folder moved", "COND/STANDARD/ball", "moved/ball"}};
    const std::string cutFile = dir.write("in/cond1.csv", kExampleCut);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves STANDARD as a link. remove_all deletes a link without entering it,
        // so the folder it led to has to be cleared separately.
        fs::remove_all(ntbl + "/COND/STANDARD");
        fs::remove_all(dir.str("moved"));
        dir.mkdir("ntbl/COND");
        dir.mkdir(std::string(c.target));
        // The link needs its parent folder, but STANDARD must not exist when it is itself the
        // link, or creating the link would fail.
        if (std::string(c.link) == "COND/STANDARD/ball") dir.mkdir("ntbl/COND/STANDARD");
        fs::create_directory_symlink(dir.str(c.target), ntbl + "/" + c.link);
        ASSERT_EQ(run(cutFile), 0) << readFile(err);
        // In the first case only moved/STANDARD has been made, so the program has to create "ball"
        // below it; in the second the link's target is already the tool type's folder.
        const std::string movedBall =
            dir.str(c.target) + (std::string(c.link) == "COND/STANDARD" ? "/ball" : "");
        EXPECT_EQ(readFile(movedBall + "/cond1.csv").substr(0, 8), "[COND]\r\n");
        // Following the link must not replace it with a real folder.
        EXPECT_TRUE(fs::is_symlink(ntbl + "/" + c.link));
        // The path printed is the one asked for; where the file really went is said beside it.
        EXPECT_NE(readFile(err).find(ntbl + "/COND/STANDARD/ball/cond1.csv: the folder is a link to " +
                                     fs::canonical(movedBall).string() + "\n"),
                  std::string::npos)
            << readFile(err);
    }
}

// The same file as the cutting-condition file, by whatever name, is never
// its own destination: 2016, and nothing changes.
TEST_F(SharedFolder, CuttingFileIsNotRegisteredOntoItselfUnderAnotherName) {
    struct Case {
        const char* name;
        void (*plant)(const std::string& cutFile, const std::string& destination);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    // The first one moves the real file to the destination and leaves a link under the old name,
    // so the two paths again lead to one file.
    const Case cases[] = {
        {"the cutting-condition file is a link to the destination",
         [](const std::string& cut, const std::string& dest) {
             fs::rename(cut, dest);
             fs::create_symlink(dest, cut);
         }},
        {"the cutting-condition file is a hard link of the destination",
         [](const std::string& cut, const std::string& dest) { fs::create_hard_link(cut, dest); }},
        {"the destination is a link to the cutting-condition file",
         [](const std::string& cut, const std::string& dest) { fs::create_symlink(cut, dest); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ball());
        dir.mkdir("ntbl/COND/STANDARD/ball");
        // After the first case this is a link into the folder just emptied; it is removed so that
        // the write below makes a regular file and doesn't follow the link.
        fs::remove(dir.str("in/cut.csv"));
        const std::string cutFile = dir.write("in/cut.csv", kExampleCut);
        c.plant(cutFile, ball("cut.csv"));
        // Noted before the run, as it is true in the third case alone; a refused run must leave
        // the link or the file as it was.
        const bool destinationIsLink = fs::is_symlink(ball("cut.csv"));
        EXPECT_EQ(run(cutFile), 5);
        EXPECT_NE(readFile(err).find("[2016]"), std::string::npos) << readFile(err);
        // Read through both names: a write through either one would show up here, since they share
        // one file.
        EXPECT_EQ(readFile(cutFile), kExampleCut);
        EXPECT_EQ(readFile(ball("cut.csv")), kExampleCut);
        EXPECT_EQ(fs::is_symlink(ball("cut.csv")), destinationIsLink);
        EXPECT_EQ(listFolder(ball()), std::vector<std::string>{"cut.csv"});
    }
}

// Any name the file system takes for the cutting-condition file registers.
TEST_F(SharedFolder, NamesAsLongAsTheFileSystemTakesRegister) {
    std::string japanese;
    for (int i = 0; i < 83; ++i) japanese += "\xe5\x88\x87";  // 切: 249 bytes
    // 251 + 4 is 255 bytes, the usual Linux limit for one name, and 83 * 3 is 249. A temporary
    // name made by appending more than six bytes to either would not fit.
    for (const std::string& name : {std::string(251, 'n') + ".csv", japanese}) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        dir.write(name, kExampleCut);
        for (int twice = 0; twice < 2; ++twice) {  // made, then replaced
            ASSERT_EQ(run(dir.str(name)), 0) << readFile(err);
            EXPECT_EQ(readFile(out), ball(name) + "\n");
            EXPECT_EQ(readFile(ball(name)).substr(0, 8), "[COND]\r\n");
        }
        // The next name starts from an empty folder; the listing then shows that neither run left
        // anything else behind.
        fs::remove(ball(name));
        EXPECT_EQ(listFolder(ball()), std::vector<std::string>{});
    }
}

// `ulimit -f 4` is a full disk to the program: 2016 and exit 5, not a death by
// SIGXFSZ with half a file left.
TEST_F(SharedFolder, FileSizeLimitIsAWriteFailure) {
    // 26 bytes of header and 400 rows of 6 make 2426 bytes, less than the 4096 allowed: it is the
    // condition file made from them that has to outgrow the limit.
    std::string big = "TOOL_TYPE,ball\nWORK_MAT,A\n";
    for (int i = 0; i < 400; ++i) big += "1,1,1\n";
    const std::string cutFile = dir.write("in/cond1.csv", big);
    // The new file comes first, because its failed run must leave the folder empty for the listing
    // to hold.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new file");
        if (existing) dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "kept");
        EXPECT_EQ(run(cutFile, {4 * 1024}), 5);
        EXPECT_NE(readFile(err).find("[2016]"), std::string::npos) << readFile(err);
        // The destination path is printed for a registration that succeeded, so a failed one must
        // print nothing.
        EXPECT_EQ(readFile(out), "");
        if (existing) {
            EXPECT_EQ(readFile(ball("cond1.csv")), "kept");
            EXPECT_EQ(listFolder(ball()), std::vector<std::string>{"cond1.csv"});
        } else {
            EXPECT_EQ(listFolder(ball()), std::vector<std::string>{});
        }
    }
}

// Ended by a signal while it writes, the program leaves the old file as it
// was and no temporary behind.
class EndedWhileWriting : public SharedFolder {
protected:
    // Writes both files anew on each call, so it can be repeated with another signal in the same
    // test.
    void endBy(int sig) {
        std::string big = "TOOL_TYPE,ball\nWORK_MAT,M1,M2,M3,M4,M5,M6,M7,M8\n";
        // About 540,000 bytes of rows, with first values from 1.5 to 20.5, to keep the program
        // writing long enough for the signal to arrive in the middle.
        for (int i = 0; i < 40000; ++i) big += std::to_string(1 + i % 20) + ".5,1000,200\n";
        const std::string cutFile = dir.write("in/cond1.csv", big);
        const std::string old = dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "the previous registration\n");
        Program program({"--yes", cutFile, calFile, ntbl}, out, err);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!program.writesInto(ball()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Asked again because the loop also ends at the deadline. A failure returns from endBy
        // alone, and Program's destructor then kills the child.
        ASSERT_TRUE(program.writesInto(ball())) << "the program never wrote";
        ::kill(program.pid(), sig);
        const int status = program.wait();
        // The program must die of the signal itself; tidying up and then exiting with a status
        // would not pass.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(listFolder(ball()), std::vector<std::string>{"cond1.csv"});
        EXPECT_EQ(readFile(old), "the previous registration\n");
    }
};

TEST_F(EndedWhileWriting, BySigtermSigintSighupOrSigquit) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(::strsignal(sig));
        endBy(sig);
    }
}

TEST_F(EndedWhileWriting, BySigkill) {
    // SIGKILL gives the program no chance to clean up, so nothing remains only if the file had no
    // name yet. This probe asks whether the folder's file system supports such files, which vanish
    // with their last descriptor.
    const int fd = ::open(ball().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        GTEST_SKIP() << "the scratch folder's file system makes no unnamed files (" << std::strerror(errno)
                     << "): there a SIGKILL leaves a named temporary .vorlix-XXXXXX.tmp, by design";
    ::close(fd);
    endBy(SIGKILL);
}

// A colleague's world-writable set-ID file becomes the registering user's
// file with the permissions of a new file, not a world-writable one.
TEST_F(SharedFolder, AnotherUsersFileGivesNoPermissionsAway) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the old file to another user; the rule itself is tested without "
                        "root in ReplacementFile.ReplacedFileKeepsOnlyThePermissionsItMayKeep";
    const std::string old = dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "a colleague's");
    ASSERT_EQ(::chown(old.c_str(), 65534, 65534), 0);
    // After the chown, since Linux clears the set-ID bits of an executable file when its owner
    // changes.
    ASSERT_EQ(::chmod(old.c_str(), 06777), 0);
    ASSERT_EQ(run(dir.write("in/cond1.csv", kExampleCut)), 0) << readFile(err);
    struct stat st {};
    ASSERT_EQ(::stat(old.c_str(), &st), 0);
    // 0666 less the umask 022 that Program sets is 0644; the mask 07777 brings the set-ID bits
    // into the comparison.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 65534u);  // the group carries over: root may give any
}

// --check gives the verdict the real run gives, whatever stands where the
// condition file goes.
TEST_F(SharedFolder, CheckAndTheRealRunAgreeOnEveryDestination) {
    struct Case {
        const char* name;
        void (*plant)(const TempDir& d, const std::string& destination);
        bool needsRoot;
    };
    const Case cases[] = {
        {"missing", [](const TempDir&, const std::string&) {}, false},
        {"a file",
         [](const TempDir& d, const std::string&) { d.write("ntbl/COND/STANDARD/ball/cond1.csv", "old"); },
         false},
        {"a link to a file",
         [](const TempDir& d, const std::string& dest) { fs::create_symlink(d.write("home/f", "x"), dest); },
         false},
        {"a link to a folder",
         [](const TempDir& d, const std::string& dest) { fs::create_symlink(d.mkdir("home/folder"), dest); },
         false},
        {"a link to nothing",
         [](const TempDir& d, const std::string& dest) { fs::create_symlink(d.str("home/none"), dest); },
         false},
        {"a folder",
         [](const TempDir& d, const std::string&) { d.mkdir("ntbl/COND/STANDARD/ball/cond1.csv"); }, false},
        {"a file without write permission",
         [](const TempDir& d, const std::string& dest) {
             // Written before the mode is changed: a user other than root could not open a 0444
             // file for writing.
             d.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
             ::chmod(dest.c_str(), 0444);
         },
         false},
        {"another user's file",
         [](const TempDir& d, const std::string& dest) {
             d.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
             ::chmod(dest.c_str(), 0644);
             if (::chown(dest.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
         },
         true},
    };
    const std::string cutFile = dir.write("in/cond1.csv", kExampleCut);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passes over this one case; GTEST_SKIP would end the test and lose the rest of the table.
        if (c.needsRoot && ::geteuid() != 0) continue;
        // Indexed by the bool `check`: element 1 is the --check run, element 0 the real one.
        int statuses[2] = {};
        std::string reasons[2];
        for (const bool check : {true, false}) {
            // Planted afresh before both runs, so the real run never starts from what the run
            // before it left.
            fs::remove_all(ntbl + "/COND/STANDARD/ball");
            fs::remove_all(dir.str("home"));
            dir.mkdir("ntbl/COND/STANDARD/ball");
            c.plant(dir, ball("cond1.csv"));
            std::vector<std::string> args = {"--yes", cutFile, calFile, ntbl};
            if (check) args.insert(args.begin(), "--check");
            Program program(args, out, err);
            const int status = program.wait();
            statuses[check] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            const std::string text = readFile(err);
            const std::size_t at = text.find("[2016]");
            // Compared from the error number to the end of the output; earlier text may differ
            // between the two modes. Empty means that 2016 was not reported.
            reasons[check] = at == std::string::npos ? "" : text.substr(at);
        }
        EXPECT_EQ(statuses[true], statuses[false]);
        EXPECT_EQ(reasons[true], reasons[false]);
    }
}

// A colleague's link on the tool type's folder is refused, and the line says why.
TEST_F(SharedFolder, ColleaguesLinkIsRefusedWithItsReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the link to another user";
    const std::string elsewhere = dir.mkdir("home/alice");
    fs::remove_all(ball());
    fs::create_symlink(elsewhere, ball());
    // lchown changes the link's own owner; chown would follow it and change the folder instead.
    // The ownership is what sets this case apart from LinksOnTheFoldersAreFollowed.
    ASSERT_EQ(::lchown(ball().c_str(), 65534, 65534), 0);
    EXPECT_EQ(run(dir.write("in/cond1.csv", kExampleCut)), 5);
    const std::string text = readFile(err);
    EXPECT_NE(text.find("[2016]"), std::string::npos) << text;
    EXPECT_NE(text.find(": link owned by another user\n"), std::string::npos) << text;
    // The refusal must come before anything is created on the far side of the link.
    EXPECT_EQ(listFolder(elsewhere), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorlix::testing
