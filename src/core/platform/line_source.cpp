// SPDX-License-Identifier: MIT
#include "platform/line_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlix {

bool BufferLineSource::nextLine(std::string& line) {
    if (pos_ >= text_.size()) return false;
    const std::size_t lf = text_.find('\n', pos_);
    const std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
    line.assign(text_.substr(pos_, end - pos_));
    pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
    ++lineNumber_;
    return true;
}

std::unique_ptr<FileLineSource> FileLineSource::open(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not hang waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileLineSource>(new FileLineSource(fd, {st.st_dev, st.st_ino}));
}

FileLineSource::~FileLineSource() { ::close(fd_); }

bool FileLineSource::fill() {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.get(), kBufferSize);
        if (n > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (errno == EINTR) continue;
        failed_ = true;
        return false;
    }
}

bool FileLineSource::nextLine(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (begin_ == end_) {
            if (eof_ || failed_ || !fill()) break;
        }
        const char* start = buffer_.get() + begin_;
        const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
        if (lf != nullptr) {
            line.append(start, static_cast<std::size_t>(lf - start));
            begin_ += static_cast<std::size_t>(lf - start) + 1;
            ++lineNumber_;
            return true;
        }
        line.append(start, end_ - begin_);
        begin_ = end_;
        any = true;
    }
    if (failed_ || !any) return false;
    ++lineNumber_;
    return true;
}

}  // namespace vorlix
