// SPDX-License-Identifier: MIT
// How a registration ends where the replacement is decided: a stop after the
// last line, a destination refused with its reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buffer_line_source.h"
#include "calc/calculation_reader.h"
#include "example_inputs.h"
#include "failing_calls.h"
#include "platform/posix_file_system.h"
#include "registration/registration.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using R = RegistrationResult;

// A machining-technology folder with COND on disk, the example's
// calculation table, and the questions asked.
class RegistrationEnd : public ::testing::Test {
protected:
    RegistrationEnd() {
        dir.mkdir("ntbl/COND");
        BufferLineSource lines(kExampleCalc);
        EXPECT_EQ(readCalculationLines(lines, table).result, CalcResult::Loaded);
    }
    std::string destination() const { return ntbl + "/COND/STANDARD/ball/cond1.csv"; }

    TempDir dir;
    PosixFileSystem files;
    std::string ntbl = dir.str("ntbl");
    CalcTable table;
    std::vector<std::string> questions;
};

// A destination refused before anything is asked or written carries its own
// reason, never an errno: a batch's second file for one destination does not
// read as a full disk, and the full disk keeps its errno and no refusal.
TEST_F(RegistrationEnd, ARefusedDestinationHasItsReasonAndAFullDiskItsErrno) {
    using Call = FailingCalls::Call;
    const std::string cutFile = dir.write("in/cond1.csv", kExampleCut);
    std::vector<std::string> checked;
    const auto yes = [this](const std::string& name) {
        questions.push_back(name);
        return true;
    };
    const RegistrationOutcome refused =
        registerConditions(files, ntbl, cutFile, table, yes, {}, [&](const std::string& target) {
            checked.push_back(target);
            return TargetRefusal::RegisteredEarlier;
        });
    EXPECT_EQ(refused.result, R::CondFileCannotOpen);
    EXPECT_EQ(refused.refusal, TargetRefusal::RegisteredEarlier);
    EXPECT_EQ(refused.systemError, 0);
    EXPECT_EQ(refused.target, destination());
    EXPECT_EQ(checked, std::vector<std::string>{destination()});
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(fs::exists(ntbl + "/COND/STANDARD"));

    FailingCalls calls;
    calls.failFrom(Call::Write, 1, ENOSPC);
    PosixFileSystem full(calls);
    const RegistrationOutcome disk = registerConditions(full, ntbl, cutFile, table, yes);
    EXPECT_EQ(disk.result, R::CondFileCannotOpen);
    EXPECT_EQ(disk.refusal, TargetRefusal::None);
    EXPECT_EQ(disk.systemError, ENOSPC);
    EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{});
}

// The disk, except that every write of a replacement first calls `onWrite`:
// something that happens while the condition file is being written.
class WatchedWritesFileSystem final : public FileSystem {
public:
    explicit WatchedWritesFileSystem(std::function<void()> onWrite) : onWrite_(std::move(onWrite)) {}

    PathKind probe(const std::string& path, int* error = nullptr) const override {
        return disk_.probe(path, error);
    }
    bool isReadableFile(const std::string& path) const override { return disk_.isReadableFile(path); }
    std::optional<FileIdentity> identity(const std::string& path) const override {
        return disk_.identity(path);
    }
    OpenedInput openForReading(const std::string& path) override { return disk_.openForReading(path); }
    void createDirectory(const std::string& path) override { disk_.createDirectory(path); }
    OpenedOutput openReplacement(const std::string& target) override {
        return watched(disk_.openReplacement(target));
    }
    FolderHold holdFolder(const std::string& base, const std::vector<std::string>& steps,
                          std::size_t createFrom) override {
        FolderHold hold = disk_.holdFolder(base, steps, createFrom);
        if (hold.folder) hold.folder = std::make_unique<Folder>(std::move(hold.folder), *this);
        return hold;
    }

private:
    class Output final : public OutputFile {
    public:
        Output(std::unique_ptr<OutputFile> file, const std::function<void()>& onWrite)
            : file_(std::move(file)), onWrite_(onWrite) {}
        bool write(std::string_view bytes) override {
            onWrite_();
            return file_->write(bytes);
        }
        bool commit() override { return file_->commit(); }
        int error() const noexcept override { return file_->error(); }

    private:
        std::unique_ptr<OutputFile> file_;
        const std::function<void()>& onWrite_;
    };
    class Folder final : public HeldFolder {
    public:
        Folder(std::unique_ptr<HeldFolder> folder, WatchedWritesFileSystem& files)
            : folder_(std::move(folder)), files_(files) {}
        FolderEntry entry(const std::string& name) override { return folder_->entry(name); }
        bool readable(const std::string& name) override { return folder_->readable(name); }
        int replacementRefusal(const std::string& name) override { return folder_->replacementRefusal(name); }
        OpenedOutput openReplacement(const std::string& name, ReplacedFileKeeper* keeper) override {
            return files_.watched(folder_->openReplacement(name, keeper));
        }
        const std::string& realPath() const noexcept override { return folder_->realPath(); }

    private:
        std::unique_ptr<HeldFolder> folder_;
        WatchedWritesFileSystem& files_;
    };

    OpenedOutput watched(OpenedOutput opened) {
        if (opened.file) opened.file = std::make_unique<Output>(std::move(opened.file), onWrite_);
        return opened;
    }

    PosixFileSystem disk_;
    std::function<void()> onWrite_;
};

// A stop that arrives after the last line was read, while the last records
// are written and before the commit, still keeps the old file: the new one
// stands only once the commit is done.
TEST_F(RegistrationEnd, StopWhileTheLastRecordsAreWrittenKeepsTheOldFile) {
    const std::string old = dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old content");
    const std::string cutFile = dir.write("in/cond1.csv", kExampleCut);
    for (const bool stopping : {true, false}) {
        SCOPED_TRACE(stopping ? "stopped in the last write" : "not stopped");
        std::stop_source stop;
        int writes = 0;
        WatchedWritesFileSystem watched([&] {
            ++writes;
            if (stopping) stop.request_stop();
        });
        const RegistrationOutcome outcome =
            registerConditions(watched, ntbl, cutFile, table, [](const std::string&) { return true; }, {}, {},
                               {stop.get_token(), {}});
        // A file this small is written in one piece, after its last line.
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(outcome.result, stopping ? R::Cancelled : R::Registered);
        EXPECT_EQ(readFile(old), stopping ? "old content" : exampleOutput());
        EXPECT_EQ(listFolder(ntbl + "/COND/STANDARD/ball"), std::vector<std::string>{"cond1.csv"});
    }
}

}  // namespace
}  // namespace vorlix::testing
