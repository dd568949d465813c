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

// The disk, except that reading a file whose name ends in `heldName` stops
// before its line `heldLine` until release(): a registration as slow as the
// test needs, at a point it knows. Safe to use from several threads.
class HeldReadingFileSystem final : public FileSystem {
public:
    // The gate is shared with each held reading, so a reading that outlives this object still has
    // a valid mutex and condition to use.
    explicit HeldReadingFileSystem(std::string heldName, std::size_t heldLine)
        : gate_(std::make_shared<Gate>()), heldName_(std::move(heldName)), heldLine_(heldLine) {}
    // Opens the gate, so a test that ends early does not leave a reading thread waiting forever.
    ~HeldReadingFileSystem() override { release(); }

    // Lets every held reading go on, and the later ones pass.
    void release() {
        {
            // Set under the mutex so that a reader between checking `open` and going to sleep
            // cannot miss the wake-up.
            const std::lock_guard lock(gate_->mutex);
            gate_->open = true;
        }
        gate_->changed.notify_all();
    }
    // True once a reading waits at the held line, within `timeout`.
    bool waitUntilHeld(std::chrono::milliseconds timeout) {
        std::unique_lock lock(gate_->mutex);
        // False on timeout. `waiting` is not reset, so once a reading has reached the line this
        // stays true, even after release().
        return gate_->changed.wait_for(lock, timeout, [&] { return gate_->waiting; });
    }

    PathKind probe(const std::string& path, int* error = nullptr) const override {
        return disk_.probe(path, error);
    }
    bool isReadableFile(const std::string& path) const override { return disk_.isReadableFile(path); }
    std::optional<FileIdentity> identity(const std::string& path) const override {
        return disk_.identity(path);
    }
    OpenedInput openForReading(const std::string& path) override {
        OpenedInput opened = disk_.openForReading(path);
        // The length check comes first, as the subtraction would wrap round for a path shorter
        // than the name. "x.csv" matches "/n/x.csv" and also "/n/ax.csv".
        const bool held = path.size() >= heldName_.size() &&
                          path.compare(path.size() - heldName_.size(), heldName_.size(), heldName_) == 0;
        // A failed open passes through unchanged with its error.
        if (opened.file && held)
            opened.file = std::make_unique<Held>(std::move(opened.file), gate_, heldLine_);
        return opened;
    }
    void createDirectory(const std::string& path) override { disk_.createDirectory(path); }
    OpenedOutput openReplacement(const std::string& target) override { return disk_.openReplacement(target); }
    FolderHold holdFolder(const std::string& base, const std::vector<std::string>& steps,
                          std::size_t createFrom) override {
        return disk_.holdFolder(base, steps, createFrom);
    }

private:
    // One condition serves both directions: readers announce `waiting` and the test announces
    // `open`, hence notify_all and a predicate in each wait.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool waiting = false;
    };

    class Held final : public InputFile {
    public:
        Held(std::unique_ptr<InputFile> file, std::shared_ptr<Gate> gate, std::size_t line)
            : file_(std::move(file)), gate_(std::move(gate)), line_(line) {}
        bool nextLine(std::string& line) override {
            // With a held line of 3, the call made while the wrapped file's number is 2 stops
            // here, before anything of that line is read.
            if (file_->lineNumber() + 1 == line_) {
                std::unique_lock lock(gate_->mutex);
                gate_->waiting = true;
                gate_->changed.notify_all();
                // Waiting gives up the mutex, which lets waitUntilHeld see the flag and release()
                // open the gate. Once open, the gate lets later readings through without a stop.
                gate_->changed.wait(lock, [&] { return gate_->open; });
            }
            const bool more = file_->nextLine(line);
            // Mirrors the wrapped file's number, so the wrapper reports the same position.
            lineNumber_ = file_->lineNumber();
            return more;
        }
        bool failed() const noexcept override { return file_->failed(); }
        FileIdentity identity() const noexcept override { return file_->identity(); }
        std::uint64_t size() const noexcept override { return file_->size(); }
        std::string fileStart(std::size_t bytes) override { return file_->fileStart(bytes); }

    private:
        std::unique_ptr<InputFile> file_;
        std::shared_ptr<Gate> gate_;
        std::size_t line_;
    };

    // Does the actual work; calls other than openForReading go to it unchanged and are not held.
    PosixFileSystem disk_;
    std::shared_ptr<Gate> gate_;
    std::string heldName_;
    std::size_t heldLine_;
};

}  // namespace vorlix::testing
