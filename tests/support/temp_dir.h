// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace vorlix::testing {

// A scratch folder removed with everything in it when the test ends.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // afterwards the same string holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "vorlix-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken the owner's rights off the folder; without them remove_all could
        // not list or unlink its entries. The error_code overloads keep the destructor from
        // throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // A second owner of the same path would delete the folder while the first still used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Joining an empty name would add a trailing separator, so the bare folder path is returned
    // instead.
    std::string str(const std::string& rel = {}) const {
        return rel.empty() ? path_.string() : (path_ / rel).string();
    }

    std::string write(const std::string& rel, const std::string& content) const {
        const auto p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the content is flushed
        // before the path is returned. An existing file is overwritten.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string mkdir(const std::string& rel) const {
        std::filesystem::create_directories(path_ / rel);
        return (path_ / rel).string();
    }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names in a folder, for checking that nothing stray was left behind.
inline std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(path, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every entry below `root` with its kind, size, mode and modification time,
// so that a run that changed anything shows.
inline std::vector<std::string> treeSnapshot(const std::string& root) {
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        // lstat describes a symbolic link itself, not its target.
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        // st_mode carries both file type and permissions, in decimal here: a regular file with
        // mode 0644 shows as 33188.
        entries.push_back(e.path().string() + " " + std::to_string(st.st_mode) + " " +
                          std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec));
    }
    // Iteration order is unspecified, so sorting lets two snapshots be compared directly.
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace vorlix::testing
