// SPDX-License-Identifier: MIT
#include "bench_input.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vorlix::bench {

// Generates benchmark input that is the same on every run, since the values come from fixed tables
// and row arithmetic. Calculation text is returned as one string, while the cutting file goes
// through a buffer to disk, so its size is not bound by memory. The scratch folder gives such
// files a place that lasts as long as the object.
std::string calculationText(int usableColumns) {
    // Factors in the range real files use; row 11 and 12 are written unscaled.
    static constexpr const char* kRowValues[12] = {"0.8",  "1.0", "0.5", "2.0",  "0.3",  "1.5",
                                                   "0.25", "3.0", "0.1", "0.05", "0.01", "0.2"};
    std::string text = "# generated for the registration benchmark\n";
    for (int r = 0; r < 12; ++r) {
        text += "row" + std::to_string(r + 1);
        for (int c = 0; c < 6; ++c) {
            text += ',';
            // With usableColumns 2 the first line is "row1,0.8,0.8,-,-,-,-"; a count above 6 gives
            // the same text as 6.
            text += c < usableColumns ? kRowValues[r] : "-";
        }
        text += '\n';
    }
    return text;
}

namespace {

void appendNumber(std::string& out, std::size_t value) {
    char buf[24];
    // The largest 64-bit value has 20 digits, so 24 bytes suffice and the error code needs no
    // check. No NUL is written; ptr marks the end.
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    out.append(buf, ptr);
}

}  // namespace

std::size_t writeCuttingFile(const std::filesystem::path& path, std::size_t rows, std::size_t rowsPerBlock,
                             std::size_t materials) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::system_error(errno, std::generic_category(), path.string());
    std::string chunk = "# generated for the registration benchmark\nTOOL_TYPE,ball\n";
    std::size_t written = 0;
    std::size_t block = 0;
    auto flush = [&] {
        if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
            // Nothing else owns the handle, so it is closed before the throw.
            std::fclose(file);
            throw std::runtime_error("cannot write " + path.string());
        }
        written += chunk.size();
        chunk.clear();
    };
    for (std::size_t i = 0; i < rows; ++i) {
        // rowsPerBlock must not be 0, as the remainder would be undefined.
        if (i % rowsPerBlock == 0) {
            chunk += "WORK_MAT";
            for (std::size_t m = 0; m < materials; ++m) {
                chunk += ",MAT-";
                appendNumber(chunk, block);
                // A single name has no suffix: block 2 gives "MAT-2" alone, but "MAT-2-0,MAT-2-1"
                // for two materials.
                if (materials == 1) continue;
                chunk += '-';
                appendNumber(chunk, m);
            }
            ++block;
            chunk += '\n';
        }
        // Diameters 1.0 to 20.9 mm, spindle speeds 800 to 29,799 1/min, feeds
        // 50.5 to 1,049.5 mm/min: the shape of exported tables.
        appendNumber(chunk, 1 + i / 10 % 20);
        chunk += '.';
        appendNumber(chunk, i % 10);
        chunk += ',';
        appendNumber(chunk, 800 + (i * 7919) % 29000);
        chunk += ',';
        appendNumber(chunk, 50 + (i * 104729) % 1000);
        chunk += ".5\n";
        if (chunk.size() >= (1 << 20)) flush();
    }
    flush();
    // Buffered bytes may reach the disk only here, so a late write error shows up in fclose.
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path.string());
    return written;
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorlix-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place and needs a writable, NUL-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) throw std::system_error(errno, std::generic_category(), pattern);
    path_ = buf.data();
    std::filesystem::create_directories(path_ / "NTBL" / "COND");
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which would end the
    // program from a destructor.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace vorlix::bench
