// SPDX-License-Identifier: MIT
#include "registration/output_tally.h"

#include <algorithm>

namespace vorlix {

OutputTally::OutputTally(const CalcTable& table) noexcept {
    for (const CalcColumn& column : table.columns) {
        if (!column.usable()) continue;
        ++columns_;
        groups_ += std::uint64_t{column.ncRowsComplete == 1} + std::uint64_t{column.calRowsComplete == 1};
    }
}

void OutputTally::closeBlock(std::size_t names) noexcept {
    const std::uint64_t sections = names * columns_;
    const std::uint64_t records = names * groups_ * rows_;
    sections_ += sections;
    records_ += records;
    lines_ += 5 * sections + names * groups_ + records;
    rows_ = 0;
}

bool WatchedOutput::write(std::string_view bytes) {
    const bool ok = file_->write(bytes);
    written_ += bytes.size();
    lines_ += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    tell();
    return ok;
}

bool WatchedOutput::copyWithin(std::uint64_t from, std::uint64_t length) {
    const bool ok = file_->copyWithin(from, length);
    copied_ += length;
    tell();
    return ok;
}

void WatchedOutput::tell() {
    const std::uint64_t expected = expected_.load(std::memory_order_relaxed);
    double share = -1.0;
    // Copies repeat lines already written: their length is that of the lines written.
    if (expected != 0 && lines_ != 0) {
        const double bytesExpected =
            static_cast<double>(expected) * static_cast<double>(written_) / static_cast<double>(lines_);
        share = std::min(1.0, static_cast<double>(written_ + copied_) / bytesExpected);
    }
    progress_(written_ + copied_, share);
}

}  // namespace vorlix
