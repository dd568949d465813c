// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/posix_file_system.h"

namespace vorlix::testing {

// The disk, except that writing a condition file stops once `heldBytes` were
// handed to it, until release(): a registration held in its writing, after
// its reading. Safe to use from several threads.
class HeldWritingFileSystem final : public FileSystem {
public:
    // The count runs for each output separately, not over all files; with 0 the very first write
    // stops.
    explicit HeldWritingFileSystem(std::uint64_t heldBytes)
        : gate_(std::make_shared<Gate>()), heldBytes_(heldBytes) {}
    // Lets a writer still waiting go on, so that a test that ends early does not leave its thread
    // blocked.
    ~HeldWritingFileSystem() override { release(); }

    // Opens the gate for good: later writes, in other files too, no longer stop.
    void release() {
        {
            const std::lock_guard lock(gate_->mutex);
            gate_->open = true;
        }
        gate_->changed.notify_all();
    }
    // True once some output has reached the limit, false if the time runs out first. The flag is
    // never reset, so it stays true after release().
    bool waitUntilHeld(std::chrono::milliseconds timeout) {
        std::unique_lock lock(gate_->mutex);
        return gate_->changed.wait_for(lock, timeout, [&] { return gate_->waiting; });
    }

    PathKind probe(const std::string& path, int* error = nullptr) const override {
        return disk_.probe(path, error);
    }
    bool isReadableFile(const std::string& path) const override { return disk_.isReadableFile(path); }
    std::optional<FileIdentity> identity(const std::string& path) const override {
        return disk_.identity(path);
    }
    OpenedInput openForReading(const std::string& path) override { return disk_.openForReading(path); }
    void createDirectory(const std::string& path) override { disk_.createDirectory(path); }
    // Goes straight to the disk and is never held; only replacements opened through a held folder
    // are.
    OpenedOutput openReplacement(const std::string& target) override { return disk_.openReplacement(target); }
    FolderHold holdFolder(const std::string& base, const std::vector<std::string>& steps,
                          std::size_t createFrom) override {
        FolderHold hold = disk_.holdFolder(base, steps, createFrom);
        // A refused hold has no folder to wrap and is returned with its error as it came.
        if (hold.folder) hold.folder = std::make_unique<Folder>(std::move(hold.folder), gate_, heldBytes_);
        return hold;
    }

private:
    // Shared by pointer among the file system, its folders and its outputs, so it lives as long as
    // the last of them. Both flags are read and written under `mutex`.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool waiting = false;
    };

    class Output final : public OutputFile {
    public:
        Output(std::unique_ptr<OutputFile> file, std::shared_ptr<Gate> gate, std::uint64_t held)
            : file_(std::move(file)), gate_(std::move(gate)), held_(held) {}
        bool write(std::string_view bytes) override {
            // Waits before handing the bytes on, so those that reach the limit are not yet in the
            // file. With a limit of 100 and two writes of 60, the first passes and the second,
            // making 120, stops with 60 written.
            wait(bytes.size());
            return file_->write(bytes);
        }
        bool copies() const noexcept override { return file_->copies(); }
        bool copyWithin(std::uint64_t from, std::uint64_t length) override {
            // Copied bytes count towards the same limit as written ones.
            wait(length);
            return file_->copyWithin(from, length);
        }
        // Does not wait itself: a file that stays below the limit is committed without ever being
        // held.
        bool commit() override { return file_->commit(); }
        int error() const noexcept override { return file_->error(); }
        int folder() const noexcept override { return file_->folder(); }

    private:
        void wait(std::uint64_t more) {
            handed_ += more;
            // Reaching the limit exactly already stops the writer.
            if (handed_ < held_) return;
            std::unique_lock lock(gate_->mutex);
            gate_->waiting = true;
            // Wakes waitUntilHeld, which sleeps on the same condition; this is why both sides use
            // notify_all and check their own flag.
            gate_->changed.notify_all();
            // Gives up the mutex while waiting, which lets release() take it. If the gate is
            // already open it returns at once.
            gate_->changed.wait(lock, [&] { return gate_->open; });
        }
        std::unique_ptr<OutputFile> file_;
        std::shared_ptr<Gate> gate_;
        std::uint64_t held_;
        std::uint64_t handed_ = 0;
    };

    class Folder final : public HeldFolder {
    public:
        Folder(std::unique_ptr<HeldFolder> folder, std::shared_ptr<Gate> gate, std::uint64_t held)
            : folder_(std::move(folder)), gate_(std::move(gate)), held_(held) {}
        FolderEntry entry(const std::string& name) override { return folder_->entry(name); }
        bool readable(const std::string& name) override { return folder_->readable(name); }
        int replacementRefusal(const std::string& name) override { return folder_->replacementRefusal(name); }
        OpenedOutput openReplacement(const std::string& name, ReplacedFileKeeper* keeper) override {
            OpenedOutput opened = folder_->openReplacement(name, keeper);
            // Only an opened file is wrapped; a refusal passes through unchanged. The keeper goes
            // to the disk's own folder, which deals with it directly.
            if (opened.file) opened.file = std::make_unique<Output>(std::move(opened.file), gate_, held_);
            return opened;
        }
        const std::string& realPath() const noexcept override { return folder_->realPath(); }

    private:
        std::unique_ptr<HeldFolder> folder_;
        std::shared_ptr<Gate> gate_;
        std::uint64_t held_;
    };

    PosixFileSystem disk_;
    // Set once in the constructor and never null, as release() and the destructor use it
    // unchecked.
    std::shared_ptr<Gate> gate_;
    std::uint64_t heldBytes_;
};

}  // namespace vorlix::testing
