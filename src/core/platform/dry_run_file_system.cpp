// SPDX-License-Identifier: MIT
#include "platform/dry_run_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlix {
namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// 0 when this process may write in (or to) `path`, else why not.
int writeRefusal(const std::string& path, int mode) noexcept {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

// Counts the lines of a condition file as they stream past, split anywhere.
class LineCounter {
public:
    void add(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
            const std::size_t n = lf == nullptr ? bytes.size() : static_cast<std::size_t>(lf - bytes.data());
            take(bytes.substr(0, n));
            if (lf == nullptr) return;
            endLine();
            bytes.remove_prefix(n + 1);
        }
    }
    // A last line without its line feed still counts.
    void finish() {
        if (length_ != 0) endLine();
    }

    std::size_t sections = 0;
    std::size_t records = 0;

private:
    void take(std::string_view part) {
        if (part.empty()) return;
        const std::size_t room = kPrefix - std::min(length_, kPrefix);
        prefix_.append(part.substr(0, room));
        length_ += part.size();
        last_ = part.back();
    }
    void endLine() {
        const std::size_t length = length_ - (length_ != 0 && last_ == '\r' ? 1 : 0);
        const std::string_view head(prefix_);
        if (length == 6 && head.starts_with("[COND]")) ++sections;
        if (head.starts_with("nc-cond,") || head.starts_with("cal-cond,")) ++records;
        prefix_.clear();
        length_ = 0;
        last_ = '\0';
    }

    static constexpr std::size_t kPrefix = 9;  // "cal-cond," is the longest mark
    std::string prefix_;
    std::size_t length_ = 0;
    char last_ = '\0';
};

}  // namespace

class DryRunFileSystem::Output final : public OutputFile {
public:
    Output(DryRunFileSystem& files, DryRunWrite write) : files_(files), write_(std::move(write)) {}

    bool write(std::string_view bytes) override {
        lines_.add(bytes);
        return true;
    }
    bool commit() override {
        if (done_) return false;
        done_ = true;
        lines_.finish();
        write_.sections = lines_.sections;
        write_.records = lines_.records;
        files_.written_.insert(write_.target);
        files_.writes_.push_back(write_);
        return true;
    }
    int error() const noexcept override { return 0; }

private:
    DryRunFileSystem& files_;
    DryRunWrite write_;
    LineCounter lines_;
    bool done_ = false;
};

PathKind DryRunFileSystem::probe(const std::string& path) const {
    if (folders_.contains(path)) return PathKind::Directory;
    if (written_.contains(path)) return PathKind::File;
    const PathKind kind = files_.probe(path);
    if (kind == PathKind::Missing) lastError_ = files_.lastError();
    return kind;
}

std::optional<FileIdentity> DryRunFileSystem::identity(const std::string& path) const {
    // A file the run wrote would be a new one, the same as no input file.
    if (written_.contains(path)) return std::nullopt;
    return files_.identity(path);
}

std::unique_ptr<InputFile> DryRunFileSystem::openForReading(const std::string& path) {
    std::unique_ptr<InputFile> file = files_.openForReading(path);
    if (!file) lastError_ = files_.lastError();
    return file;
}

void DryRunFileSystem::createDirectory(const std::string& path) {
    if (probe(path) != PathKind::Missing) return;
    // A real mkdir needs its parent folder to exist and to take new entries.
    const std::string parent = folderOf(path);
    if (folders_.contains(parent) ||
        (files_.probe(parent) == PathKind::Directory && writeRefusal(parent, W_OK | X_OK) == 0))
        folders_.insert(path);
}

int DryRunFileSystem::replacementError(const std::string& target) const {
    if (!written_.contains(target)) {
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return EISDIR;
            if (!S_ISREG(st.st_mode)) return EINVAL;
            if (const int refused = writeRefusal(target, W_OK)) return refused;
        }
    }
    // The new content is made beside the target, so its folder must take a new file.
    const std::string folder = folderOf(target);
    if (folders_.contains(folder)) return 0;
    switch (files_.probe(folder)) {
    case PathKind::Missing: return files_.lastError();
    case PathKind::File: return ENOTDIR;
    case PathKind::Directory: break;
    }
    return writeRefusal(folder, W_OK | X_OK);
}

std::unique_ptr<OutputFile> DryRunFileSystem::openReplacement(const std::string& target) {
    if (folders_.contains(target)) {
        lastError_ = EISDIR;
        return nullptr;
    }
    if (const int refused = replacementError(target)) {
        lastError_ = refused;
        return nullptr;
    }
    return std::make_unique<Output>(*this, DryRunWrite{target, probe(target) == PathKind::File, 0, 0});
}

}  // namespace vorlix
