// SPDX-License-Identifier: MIT
#include "platform/dry_run_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/replacement_file.h"
#include "platform/system_calls.h"

namespace vorlix {
namespace {

// 0 when this process may write in (or to) `path`, else why not.
int writeRefusal(const std::string& path, int mode) noexcept {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

// Counts the lines of a condition file as they stream past, split anywhere.
class LineCounter {
public:
    void add(std::string_view bytes) {
        counts.bytes += bytes.size();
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

    TextCounts counts;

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
        if (length == 6 && head.starts_with("[COND]")) ++counts.sections;
        if (head.starts_with("nc-cond,") || head.starts_with("cal-cond,")) ++counts.records;
        ++counts.lines;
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
    // The registration counts what it would write without making the text.
    bool countsOnly() const noexcept override { return true; }
    bool count(const TextCounts& counts) override {
        told_.sections += counts.sections;
        told_.records += counts.records;
        told_.lines += counts.lines;
        told_.bytes += counts.bytes;
        return true;
    }
    bool commit() override {
        if (done_) return false;
        done_ = true;
        lines_.finish();
        const TextCounts& c = lines_.counts;
        write_.sections = static_cast<std::size_t>(c.sections + told_.sections);
        write_.records = static_cast<std::size_t>(c.records + told_.records);
        write_.lines = c.lines + told_.lines;
        write_.bytes = c.bytes + told_.bytes;
        files_.written_.insert(write_.target);
        files_.writes_.push_back(write_);
        return true;
    }
    int error() const noexcept override { return 0; }

private:
    DryRunFileSystem& files_;
    DryRunWrite write_;
    LineCounter lines_;
    TextCounts told_;
    bool done_ = false;
};

PathKind DryRunFileSystem::probe(const std::string& path, int* error) const {
    if (folders_.contains(path)) return PathKind::Directory;
    if (written_.contains(path)) return PathKind::File;
    return files_.probe(path, error);
}

std::optional<FileIdentity> DryRunFileSystem::identity(const std::string& path) const {
    // A file the run wrote would be a new one, the same as no input file.
    if (written_.contains(path)) return std::nullopt;
    return files_.identity(path);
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
    const std::string folder = folderOf(target);
    if (folders_.contains(folder)) return 0;  // a folder the run would make holds nothing yet
    SystemCalls& calls = SystemCalls::real();
    const int fd = calls.openat(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return errno;
    // A file the run wrote is not on disk: the rule then sees what a real run
    // would have replaced, or the folder alone.
    const int refused = replacementRefusal(calls, fd, fileNameOf(target).c_str());
    calls.close(fd);
    return refused;
}

// A folder of the dry run: one on disk, held, or one the run would make.
class DryRunFileSystem::Folder final : public HeldFolder {
public:
    Folder(DryRunFileSystem& files, std::unique_ptr<HeldFolder> held, std::string path)
        : files_(files), held_(std::move(held)), path_(std::move(path)) {}

    FolderEntry entry(const std::string& name) override {
        // A file the run wrote would be a new one, the same as no input file.
        if (files_.written_.contains(pathOf(name))) return {PathKind::File, std::nullopt, std::nullopt, 0};
        if (held_) return held_->entry(name);
        return {};
    }
    bool readable(const std::string& name) override {
        if (files_.written_.contains(pathOf(name))) return true;
        return held_ && held_->readable(name);
    }
    int replacementRefusal(const std::string& name) override {
        return held_ ? held_->replacementRefusal(name) : 0;
    }
    // A dry run replaces nothing, so it keeps nothing either.
    OpenedOutput openReplacement(const std::string& name, ReplacedFileKeeper* /*keeper*/) override {
        if (const int refused = replacementRefusal(name)) return {nullptr, refused};
        const bool replaces = entry(name).kind != PathKind::Missing;
        return {std::make_unique<Output>(files_, DryRunWrite{pathOf(name), replaces, 0, 0, 0, 0}), 0};
    }
    const std::string& realPath() const noexcept override { return held_ ? held_->realPath() : path_; }

private:
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    DryRunFileSystem& files_;
    std::unique_ptr<HeldFolder> held_;  // nothing for a folder the run would make
    std::string path_;
};

FolderHold DryRunFileSystem::holdFolder(const std::string& base, const std::vector<std::string>& steps,
                                        std::size_t createFrom) {
    constexpr std::size_t kCreateNothing = static_cast<std::size_t>(-1);
    std::unique_ptr<HeldFolder> deepest;
    std::string path = base;
    std::size_t reached = 0;  // steps below the deepest folder on disk
    for (; reached <= steps.size(); ++reached) {
        if (reached > 0) path += "/" + steps[reached - 1];
        if (folders_.contains(path)) break;  // made earlier in this run
        FolderHold hold = files_.holdFolder(
            base,
            std::vector<std::string>(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(reached)),
            kCreateNothing);
        if (hold.folder) {
            deepest = std::move(hold.folder);
            continue;
        }
        // Missing where the run may make it: made when its parent takes a new entry.
        const std::size_t step = reached - 1;
        if (reached == 0 || hold.error != ENOENT || step < createFrom) return hold;
        const FolderEntry there = deepest->entry(steps[step]);
        if (there.kind != PathKind::Missing || there.error != 0) return hold;
        if (const int refused = deepest->replacementRefusal(steps[step]))
            return {nullptr, refused, FolderRefusal::None};
        folders_.insert(path);
        break;
    }
    if (reached <= steps.size()) {
        // The rest is made by the run; the folders below it are its too.
        for (std::size_t i = reached; i < steps.size(); ++i) {
            path += "/" + steps[i];
            folders_.insert(path);
        }
        deepest.reset();
    }
    FolderHold hold;
    hold.folder = std::make_unique<Folder>(*this, std::move(deepest), path);
    return hold;
}

OpenedOutput DryRunFileSystem::openReplacement(const std::string& target) {
    if (folders_.contains(target)) return {nullptr, EISDIR};
    if (const int refused = replacementError(target)) return {nullptr, refused};
    return {std::make_unique<Output>(*this, DryRunWrite{target, probe(target) == PathKind::File, 0, 0, 0, 0}),
            0};
}

}  // namespace vorlix
