// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "buffer_line_source.h"

namespace vorlix::testing {

// A file system in memory. Paths are plain keys ("/n/COND/x.csv"); a file or
// folder exists once added or created, and a folder can be made only in a
// folder. Replacements can be made to fail at any step, as a full disk, a
// failing device or a folder that refuses new files would make them.
class FakeFileSystem final : public FileSystem {
public:
    // Open is looked at when a replacement is opened or its refusal asked for, Write at each write
    // and copy. Sync, Close and Rename all show in commit, which fails alike for the three.
    enum class Step { None, Open, Write, Sync, Close, Rename };

    // The root must stand first: createDirectory and openReplacement want an existing parent, and
    // the parent of "/n" is "/".
    FakeFileSystem() { addFolder("/"); }

    // Unlike createDirectory, asks for no parent and overwrites whatever stood at the path.
    void addFolder(const std::string& path) { entries_[path] = Entry{true, {}, nextId_++}; }
    // Adding a file again at the same path gives it a fresh id. That is how a test plays someone
    // replacing the target while a replacement is open; commit compares the ids.
    void addFile(const std::string& path, std::string content) {
        entries_[path] = Entry{false, std::move(content), nextId_++};
    }
    // Makes `alias` name the same file as `path`, as a hard link does.
    void addLink(const std::string& alias, const std::string& path) { entries_[alias] = entries_.at(path); }
    // Drops this one key: entries below a removed folder stay, and so does a file's other name
    // made by addLink.
    void remove(const std::string& path) { entries_.erase(path); }

    // The content of the file at `path`, if one is there.
    std::optional<std::string> content(const std::string& path) const {
        auto it = entries_.find(path);
        if (it == entries_.end() || it->second.folder) return std::nullopt;
        return it->second.content;
    }
    // The names directly in the folder `path`, sorted.
    std::vector<std::string> list(const std::string& path) const {
        std::vector<std::string> names;
        // The closing slash keeps a sibling out: for "/n/COND" the key "/n/CONDX" does not match,
        // while "/n/COND/a/x.csv" is dropped for its further slash.
        const std::string prefix = path + "/";
        for (const auto& [key, entry] : entries_)
            if (key.rfind(prefix, 0) == 0 && key.find('/', prefix.size()) == std::string::npos)
                names.push_back(key.substr(prefix.size()));
        return names;
    }

    // The step at which every replacement from now on fails.
    Step failAt = Step::None;
    // Files that stand but cannot be read (as their held folder answers).
    std::set<std::string> unreadable;
    // Replacements opened and not yet committed or discarded.
    int openReplacements = 0;
    // Folders made through createDirectory, in order; those a test sets up with addFolder are not
    // among them.
    std::vector<std::string> createdFolders;

    // `error` is written only for a missing path; otherwise it keeps the caller's value.
    PathKind probe(const std::string& path, int* error = nullptr) const override {
        auto it = entries_.find(path);
        if (it == entries_.end()) {
            if (error != nullptr) *error = ENOENT;
            return PathKind::Missing;
        }
        return it->second.folder ? PathKind::Directory : PathKind::File;
    }
    // Does not consult `unreadable`; only the held folder's readable() does.
    bool isReadableFile(const std::string& path) const override { return probe(path) == PathKind::File; }
    // The first number is the same for all entries, so the id alone tells files apart; names
    // joined by addLink share it.
    std::optional<FileIdentity> identity(const std::string& path) const override {
        auto it = entries_.find(path);
        if (it == entries_.end()) return std::nullopt;
        return FileIdentity{1, it->second.id};
    }
    OpenedInput openForReading(const std::string& path) override {
        auto it = entries_.find(path);
        if (it == entries_.end() || it->second.folder)
            return {nullptr, it == entries_.end() ? ENOENT : EISDIR};
        // The input takes its own copy of the content, so a replacement or removal at the path
        // does not disturb a reading under way.
        return {std::make_unique<Input>(it->second.content, FileIdentity{1, it->second.id}), 0};
    }
    // Does nothing, and reports nothing, when the path exists or its parent is no folder;
    // holdFolder probes afterwards to learn the result.
    void createDirectory(const std::string& path) override {
        if (probe(path) != PathKind::Missing || probe(parentOf(path)) != PathKind::Directory) return;
        addFolder(path);
        createdFolders.push_back(path);
    }
    OpenedOutput openReplacement(const std::string& target) override {
        return openReplacement(target, nullptr);
    }
    // The overload that does the work, for the one above without a keeper and for held folders
    // with one.
    OpenedOutput openReplacement(const std::string& target, ReplacedFileKeeper* keeper) {
        // A forced failure, a folder at the target and a missing parent folder all answer EACCES.
        if (failAt == Step::Open || probe(target) == PathKind::Directory ||
            probe(parentOf(target)) != PathKind::Directory)
            return {nullptr, EACCES};
        auto output = std::make_unique<Output>(*this, target, keeper);
        // holdOld duplicates the descriptor before the keeper gets it, so the output's copy does
        // not depend on what the keeper does with its own. With no file at the target the keeper
        // begins with -1.
        if (keeper != nullptr) keeper->begin(output->holdOld(descriptorOf(target)));
        return {std::move(output), 0};
    }

    // A real descriptor holding the content of the file at `path` (a memory
    // file, which the history can only copy), or -1 when none is there.
    int descriptorOf(const std::string& path) const {
        const std::optional<std::string> bytes = content(path);
        if (!bytes) return -1;
        const int fd = ::memfd_create("fake", MFD_CLOEXEC);
        if (fd < 0) return -1;
        // A short write counts as a failure, so a descriptor is never returned with part of the
        // content.
        if (::write(fd, bytes->data(), bytes->size()) != static_cast<ssize_t>(bytes->size())) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // Steps before index `createFrom` must already exist, the later ones are made when missing.
    // With base "/n", steps COND, STANDARD, ball and createFrom 1, "/n/COND" has to stand and the
    // two below it are created. Folders made before a later step fails remain.
    FolderHold holdFolder(const std::string& base, const std::vector<std::string>& steps,
                          std::size_t createFrom) override {
        std::string path = base;
        if (probe(path) != PathKind::Directory) return {nullptr, ENOENT, FolderRefusal::None};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            path += "/" + steps[i];
            if (i >= createFrom) createDirectory(path);
            // Judges the step by what stands there now, whether it was found or just created: a
            // file gives ENOTDIR, nothing gives ENOENT.
            const PathKind kind = probe(path);
            if (kind != PathKind::Directory)
                return {nullptr, kind == PathKind::File ? ENOTDIR : ENOENT, FolderRefusal::None};
        }
        FolderHold hold;
        hold.folder = std::make_unique<Folder>(*this, path);
        return hold;
    }

private:
    // Holds a path and looks it up anew at each call, so it sees entries added or removed after
    // the hold. The file system must outlive it.
    class Folder final : public HeldFolder {
    public:
        Folder(FakeFileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
        FolderEntry entry(const std::string& name) override {
            const std::string path = path_ + "/" + name;
            FolderEntry found;
            found.kind = files_.probe(path);
            found.identity = files_.identity(path);
            found.named = found.identity;
            // A missing name or a folder has no content and so reports size 0.
            found.size = files_.content(path).value_or("").size();
            return found;
        }
        bool readable(const std::string& name) override {
            const std::string path = path_ + "/" + name;
            // `unreadable` lists full paths, not names within the folder.
            return files_.probe(path) == PathKind::File && !files_.unreadable.contains(path);
        }
        // Foretells only a refusal at opening, 0 meaning none; a failure set for Write or a later
        // step comes out during the replacement itself.
        int replacementRefusal(const std::string& name) override {
            if (files_.failAt == Step::Open) return EACCES;
            return files_.probe(path_ + "/" + name) == PathKind::Directory ? EISDIR : 0;
        }
        OpenedOutput openReplacement(const std::string& name, ReplacedFileKeeper* keeper) override {
            return files_.openReplacement(path_ + "/" + name, keeper);
        }
        const std::string& realPath() const noexcept override { return path_; }

    private:
        FakeFileSystem& files_;
        std::string path_;
    };

    // What a path leads to. addLink copies the whole entry, id included, so a replacement at one
    // name leaves the other with the old content and id.
    struct Entry {
        bool folder = false;
        std::string content;
        std::uint64_t id = 0;
    };

    class Input final : public InputFile {
    public:
        // `lines_` is built from `content_`, which therefore has to be declared before it.
        Input(std::string content, FileIdentity id)
            : content_(std::move(content)), lines_(content_), id_(id) {}
        bool nextLine(std::string& line) override {
            const bool got = lines_.nextLine(line);
            // Copied after each call, also the one that finds no more lines, so the base class's
            // number stays in step with the inner source.
            lineNumber_ = lines_.lineNumber();
            return got;
        }
        bool failed() const noexcept override { return false; }
        FileIdentity identity() const noexcept override { return id_; }
        std::string fileStart(std::size_t bytes) override { return content_.substr(0, bytes); }

    private:
        std::string content_;
        BufferLineSource lines_;
        FileIdentity id_;
    };

    // One replacement under way: bytes gather in `written_` and the target stays as it was until
    // commit succeeds. Destroying it without a commit discards it.
    class Output final : public OutputFile {
    public:
        Output(FakeFileSystem& files, std::string target, ReplacedFileKeeper* keeper)
            : files_(files), target_(std::move(target)), keeper_(keeper) {
            ++files_.openReplacements;
        }
        ~Output() override {
            // Without an earlier commit this tells the keeper that nothing was replaced, so the
            // keeper must outlive the output; after a commit it does nothing.
            finish();
            if (heldOld_ >= 0) ::close(heldOld_);
        }
        // Remembers the file standing at the target when the replacement began.
        int holdOld(int fd) {
            const auto standing = files_.entries_.find(target_);
            if (fd >= 0 && standing != files_.entries_.end()) {
                // A duplicate of its own, closed in the destructor. When no file stood at the
                // target it stays -1.
                heldOld_ = ::dup(fd);
                oldId_ = standing->second.id;
            }
            return fd;
        }
        bool write(std::string_view bytes) override {
            // The failure sticks: later writes and the commit fail too, even if the test sets
            // failAt back to None.
            if (files_.failAt == Step::Write) ok_ = false;
            if (!ok_) error_ = ENOSPC;
            if (ok_) written_.append(bytes);
            return ok_;
        }
        bool copies() const noexcept override { return true; }
        bool copyWithin(std::uint64_t from, std::uint64_t length) override {
            if (files_.failAt == Step::Write) ok_ = false;
            if (!ok_) error_ = ENOSPC;
            // The range must lie within what was already written: with 10 bytes there, 8 bytes
            // from offset 4 would end at 12 and fail with EIO.
            if (ok_ && from + length > written_.size()) {  // a copy of what was never written
                ok_ = false;
                error_ = EIO;
            }
            if (ok_)
                written_.append(written_, static_cast<std::size_t>(from), static_cast<std::size_t>(length));
            return ok_;
        }
        bool commit() override {
            const Step at = files_.failAt;
            // Needs every write to have succeeded and no commit before; a second commit returns
            // false.
            const bool ok = ok_ && !finished_ && at != Step::Sync && at != Step::Close && at != Step::Rename;
            if (ok) {
                // Taken before the entry is stored, because the keeper is told the new file's
                // identity ahead of the rename.
                const std::uint64_t id = files_.nextId_++;
                // The keeper has to be called while the old entry still stands and `written_` is
                // not yet moved from: it gets the old content and the new size.
                if (keeper_ != nullptr) {
                    // The same file as at the start unless someone replaced it meanwhile.
                    const auto standing = files_.entries_.find(target_);
                    const bool same =
                        heldOld_ >= 0 && standing != files_.entries_.end() && standing->second.id == oldId_;
                    // An unchanged target is passed as a duplicate, since the destructor closes
                    // `heldOld_` itself. Otherwise the content standing now is used, or -1 if the
                    // target is gone.
                    keeper_->beforeRename(same ? ::dup(heldOld_) : files_.descriptorOf(target_),
                                          WrittenFile{FileIdentity{1, id}, written_.size(), 0});
                }
                // A renamed-in file: new content under a new identity.
                files_.entries_[target_] = Entry{false, std::move(written_), id};
            }
            // Gives the Sync, Close and Rename failures an error; one left by a failed write is
            // kept.
            if (!ok && error_ == 0) error_ = EIO;
            finish(ok);
            return ok;
        }
        int error() const noexcept override { return error_; }

    private:
        // Takes effect once, whether commit or the destructor comes first, so the count of open
        // replacements drops by one for each output.
        void finish(bool replaced = false) {
            if (!finished_) {
                --files_.openReplacements;
                if (keeper_ != nullptr) keeper_->finish(replaced);
            }
            finished_ = true;
        }
        FakeFileSystem& files_;
        std::string target_;
        ReplacedFileKeeper* keeper_;
        int heldOld_ = -1;
        // Has a meaning only while `heldOld_` is a descriptor.
        std::uint64_t oldId_ = 0;
        std::string written_;
        bool ok_ = true;
        int error_ = 0;
        bool finished_ = false;
    };

    // "/n/COND" gives "/n"; "/n", and a key without a slash, give "/".
    static std::string parentOf(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    }

    // The map's key order is what makes list() sorted.
    std::map<std::string, Entry> entries_;
    // Only ever counts up, so an id is not used again after its file is removed or replaced.
    std::uint64_t nextId_ = 1;
};

}  // namespace vorlix::testing
