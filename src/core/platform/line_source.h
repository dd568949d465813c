// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vorlix {

// Lines of bytes, each ended by LF (the last may lack it); a CR before the LF
// stays in the line for the trimming to remove.
class LineSource {
public:
    virtual ~LineSource() = default;
    // Fills `line` with the next line; false at the end or after a read error.
    virtual bool nextLine(std::string& line) = 0;
    // True when reading stopped on an I/O error rather than at the end.
    virtual bool failed() const noexcept = 0;
    // 1-based number of the line last returned.
    std::size_t lineNumber() const noexcept { return lineNumber_; }

protected:
    std::size_t lineNumber_ = 0;
};

class BufferLineSource final : public LineSource {
public:
    explicit BufferLineSource(std::string_view text) noexcept : text_(text) {}
    bool nextLine(std::string& line) override;
    bool failed() const noexcept override { return false; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Device and inode of an open file, to recognise the same file under another name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

class FileLineSource final : public LineSource {
public:
    // The opened file, or nothing when `path` cannot be opened for reading or
    // is not a regular file (a folder, a FIFO, a device).
    static std::unique_ptr<FileLineSource> open(const std::string& path);
    ~FileLineSource() override;
    FileLineSource(const FileLineSource&) = delete;
    FileLineSource& operator=(const FileLineSource&) = delete;

    bool nextLine(std::string& line) override;
    bool failed() const noexcept override { return failed_; }
    FileIdentity identity() const noexcept { return identity_; }

private:
    FileLineSource(int fd, FileIdentity id) noexcept : fd_(fd), identity_(id) {}
    bool fill();

    int fd_;
    FileIdentity identity_;
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kBufferSize);
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    static constexpr std::size_t kBufferSize = 1 << 16;
};

}  // namespace vorlix
