// SPDX-License-Identifier: MIT
// Writes the registration benchmark's input as files, for a whole-process run
// of vorlix-register: DIR/cut.csv, DIR/calc.csv and DIR/NTBL/COND. Each
// work-material line names MATERIALS materials (1 unless given).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_input.h"

// Turns the command line into one set of input files and prints the size of the cutting file.
// Arguments are parsed and range-checked before anything is created, so a rejected call leaves the
// disk untouched. A wrong count or range exits with 2; an exception, including one from text that
// is no number, exits with 1.
int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s DIR ROWS ROWS_PER_BLOCK USABLE_COLUMNS [MATERIALS]\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        const auto rows = std::stoull(argv[2]);
        const auto rowsPerBlock = std::stoull(argv[3]);
        const int usableColumns = std::stoi(argv[4]);
        const auto materials = argc == 6 ? std::stoull(argv[5]) : 1;
        // Zero rows per block must stop here, because writeCuttingFile takes the row index modulo
        // that value.
        if (rowsPerBlock == 0 || usableColumns < 1 || usableColumns > 6 || materials < 1 ||
            materials > 1000) {
            std::fprintf(stderr,
                         "%s: ROWS_PER_BLOCK must be positive, USABLE_COLUMNS 1 to 6, MATERIALS 1 to 1000\n",
                         argv[0]);
            return 2;
        }
        // This also creates DIR itself, which both files below need.
        std::filesystem::create_directories(dir / "NTBL" / "COND");
        std::ofstream(dir / "calc.csv", std::ios::binary) << vorlix::bench::calculationText(usableColumns);
        const std::size_t bytes =
            vorlix::bench::writeCuttingFile(dir / "cut.csv", rows, rowsPerBlock, materials);
        std::printf("%s: %zu bytes\n", (dir / "cut.csv").c_str(), bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
