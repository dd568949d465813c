// SPDX-License-Identifier: MIT
#include "registration/output_tally.h"

#include <algorithm>
#include <cmath>

namespace vorlix {

OutputTally::OutputTally(const CalcTable& table) noexcept {
    for (const CalcColumn& from : table.columns) {
        if (!from.usable()) continue;
        Column c{from.values, from.ncRowsComplete == 1, false};
        c.cal = from.calRowsComplete == 1 && std::isfinite(from.row(11)) && std::isfinite(from.row(12));
        groups_ += std::uint64_t{c.nc} + std::uint64_t{from.calRowsComplete == 1};
        writtenGroups_ += std::uint64_t{c.nc} + std::uint64_t{c.cal};
        for (int k : {7, 8, 9, 10}) mostByDiameter_ = std::max(mostByDiameter_, std::fabs(from.row(k)));
        for (int k = 2; k <= 6; ++k) mostByFeed_ = std::max(mostByFeed_, std::fabs(from.row(k)));
        columns_.push_back(c);
    }
}

// A record is left out when one of its products is not finite: the
// diameter by R7 to R10, the feed rate by R2 to R6 (the spindle speed saturates).
void OutputTally::addRows(std::span<const CuttingRow> rows) noexcept {
    rows_ += rows.size();
    for (const CuttingRow& row : rows) {
        const double d = row.diameter;
        const double f = row.feedRate;
        // Products are monotonic: below the largest factor's, all are finite.
        if (std::isfinite(d * mostByDiameter_) && std::isfinite(f * mostByFeed_)) continue;
        for (const Column& c : columns_) {
            const auto& r = c.r;  // R1 at [0]
            const bool lengths = std::isfinite(d) && std::isfinite(r[7] * d);
            if (c.nc &&
                !(lengths && std::isfinite(r[6] * d) && std::isfinite(r[1] * f) && std::isfinite(r[2] * f) &&
                  std::isfinite(r[3] * f) && std::isfinite(r[4] * f) && std::isfinite(r[5] * f)))
                ++leftOut_;
            if (c.cal && !(lengths && std::isfinite(r[8] * d) && std::isfinite(r[9] * d))) ++leftOut_;
        }
    }
}

void OutputTally::closeBlock(std::size_t names) noexcept {
    const std::uint64_t sections = names * columns_.size();
    const std::uint64_t records = names * (writtenGroups_ * rows_ - leftOut_);
    sections_ += sections;
    records_ += records;
    lines_ += 5 * sections + names * groups_ + records;
    rows_ = 0;
    leftOut_ = 0;
}

bool WatchedOutput::write(std::string_view bytes) {
    const bool ok = file_->write(bytes);
    written_ += bytes.size();
    // The length of a line is estimated from the start of each write: counting
    // every byte would cost the one writer a pass over the whole file.
    const std::string_view sample = bytes.substr(0, kSampled);
    sampled_ += sample.size();
    lines_ += static_cast<std::uint64_t>(std::count(sample.begin(), sample.end(), '\n'));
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
            static_cast<double>(expected) * static_cast<double>(sampled_) / static_cast<double>(lines_);
        share = std::min(1.0, static_cast<double>(written_ + copied_) / bytesExpected);
    }
    progress_(written_ + copied_, share);
}

}  // namespace vorlix
