// SPDX-License-Identifier: MIT
#pragma once
// The history under the attacks of a shared folder: a colleague's link, an
// interrupted run, a clock stepped back, a full disk, files edited by hand.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "failing_calls.h"
#include "history/history_keeper.h"
#include "history/history_limits.h"
#include "history/history_store.h"
#include "platform/replacement_file.h"
#include "platform/sha256.h"
#include "temp_dir.h"

namespace vorlix::testing {

// The history's own calls, with the faults these tests need.
class HistoryCalls : public FailingCalls {
public:
    std::set<int> unnamed;         // descriptors of unnamed files made
    bool failUnnamedSync = false;  // an fsync of such a file fails (EIO)
    std::string failOpenOf;        // an open of a path ending so fails with openError
    int openError = 0;
    std::function<void()> atRename;  // called before each rename
    int kernelCopyError = 0;         // copy_file_range and FICLONE fail so; 0: as the system does
    std::vector<std::string> order;  // "sync-new", "history-write" as they happen
    int openat(int folder, const char* path, int flags, mode_t mode) override {
        if (!failOpenOf.empty() && std::string_view(path).ends_with(failOpenOf)) {
            errno = openError;
            return -1;
        }
        const int fd = FailingCalls::openat(folder, path, flags, mode);
        if (fd >= 0 && (flags & O_TMPFILE) == O_TMPFILE) unnamed.insert(fd);
        return fd;
    }
    int fsync(int fd) override {
        if (failUnnamedSync && unnamed.count(fd) != 0) {
            errno = EIO;
            return -1;
        }
        return FailingCalls::fsync(fd);
    }
    int close(int fd) override {
        unnamed.erase(fd);
        return FailingCalls::close(fd);
    }
    int cloneFile(int to, int from) override {
        if (kernelCopyError == 0) return FailingCalls::cloneFile(to, from);
        errno = EOPNOTSUPP;
        return -1;
    }
    ssize_t copyFileRange(int from, loff_t* fromOffset, int to, loff_t* toOffset, std::size_t size) override {
        if (kernelCopyError == 0) return FailingCalls::copyFileRange(from, fromOffset, to, toOffset, size);
        errno = kernelCopyError;
        return -1;
    }
    int renameat(int fromFolder, const char* from, int toFolder, const char* to) override {
        if (atRename) atRename();
        return FailingCalls::renameat(fromFolder, from, toFolder, to);
    }
};

inline std::string bytesOf(const HeldVersion& held) {
    std::string out;
    char buffer[4096];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(held.data(), buffer, sizeof buffer, at)) > 0; at += n)
        out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

class HistorySafety : public ::testing::Test {
protected:
    HistorySafety() {
        folder = dir.mkdir("ntbl");
        destination = folder + "/cond.csv";
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~HistorySafety() override { ::close(fd); }

    std::unique_ptr<HistoryStore> openStore(HistoryOptions options = {}) {
        int error = 0;
        auto store = HistoryStore::open(dir.str("history"), std::move(options), error);
        EXPECT_NE(store, nullptr) << std::strerror(error);
        return store;
    }
    // A store that always copies, through `calls` when given.
    std::unique_ptr<HistoryStore> openCopyingStore(SystemCalls* calls = nullptr) {
        HistoryOptions options;
        options.allowLink = false;
        options.calls = calls;
        return openStore(std::move(options));
    }
    // One registration over the destination, the old file kept in `store`.
    KeptVersion replace(HistoryStore* store, const std::string& content,
                        SystemCalls& calls = SystemCalls::real(), bool* committed = nullptr) {
        HistoryKeeper keeper(store, store ? 0 : EACCES, "/in/cut.csv", "/in/calc.csv");
        keeper.aim(destination);
        auto file = ReplacementFile::open(fd, "cond.csv", calls, &keeper);
        EXPECT_NE(file, nullptr) << std::strerror(errno);
        if (!file) return {};
        file->write(content);
        const bool ok = file->commit();
        if (committed != nullptr) *committed = ok;
        EXPECT_TRUE(ok) << std::strerror(file->error());
        file.reset();
        return keeper.kept();
    }
    // The destination kept at once, as a file already put aside.
    KeepOutcome keepDestination(HistoryStore& store) {
        const int old = ::open(destination.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        EXPECT_GE(old, 0);
        const KeepOutcome kept = store.keep({old, destination, "/in/cut.csv", "/in/calc.csv"});
        if (old >= 0) ::close(old);
        return kept;
    }
    std::vector<std::string> versions(const HistoryStore& store) {
        std::vector<std::string> out;
        for (const HistoryVersion& v : store.list(destination).versions) {
            int error = 0;
            const auto held = store.openVersion(destination, v.number, error);
            out.push_back(held ? bytesOf(*held) : "unreadable " + std::to_string(error));
        }
        return out;
    }
    // The one destination folder of the store.
    std::filesystem::path storeFolder() {
        for (const auto& f : std::filesystem::directory_iterator(dir.str("history")))
            if (f.is_directory()) return f.path();
        return {};
    }
    // Entries of the store's destination folders that are not versions.
    std::vector<std::string> building() {
        std::vector<std::string> names;
        for (const auto& f : std::filesystem::directory_iterator(dir.str("history")))
            if (f.is_directory())
                for (const auto& e : std::filesystem::directory_iterator(f.path()))
                    if (!e.path().filename().string().starts_with("v-")) names.push_back(e.path().string());
        return names;
    }

    TempDir dir;
    std::string folder;
    std::string destination;
    int fd = -1;
};

}  // namespace vorlix::testing
