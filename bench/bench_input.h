// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace vorlix::bench {

// A calculation file of twelve data lines whose first `usableColumns`
// columns are numeric in every row; the other columns are absent.
std::string calculationText(int usableColumns);

// Writes a cutting-condition file: one tool-type line, then `rows` cutting
// rows, a new work-material line of `materials` names opening every
// `rowsPerBlock` rows. Returns the size of the file in bytes.
std::size_t writeCuttingFile(const std::filesystem::path& path, std::size_t rows, std::size_t rowsPerBlock,
                             std::size_t materials = 1);

// A fresh folder under the system's temporary folder holding NTBL/COND;
// removed with everything in it on destruction.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path ntbl() const { return path_ / "NTBL"; }

private:
    std::filesystem::path path_;
};

}  // namespace vorlix::bench
