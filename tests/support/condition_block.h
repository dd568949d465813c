// SPDX-License-Identifier: MIT
// A whole block of rows written in one call, record by record, through the
// record format the registration uses: what the tests and the fuzz targets
// compare the stream with. The registration itself never holds a block.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "calc/calc_table.h"
#include "format/condition_writer.h"
#include "registration/cutting_condition.h"

namespace vorlix {

// Work materials with the cutting rows that are registered for each of them.
struct ConditionBlock {
    std::vector<std::string> workMaterials;
    std::vector<CuttingRow> cuttingRows;

    bool complete() const noexcept { return !workMaterials.empty() && !cuttingRows.empty(); }
};

// Takes what the writer has put in its buffer; the buffer is then empty.
using OutputDrain = std::function<void(std::string& buffer)>;

// Appends the "[COND]" sections of one block to `out`: for each work material,
// each usable column in order, one record at a time. With a drain, `out` is
// handed over whenever it has grown past `drainAt`.
inline void writeConditionBlock(const ConditionBlock& block, const CalcTable& table, std::string& out,
                                const OutputDrain& drain = {}, std::size_t drainAt = 1 << 16) {
    const ConditionFormat format(table);
    RecordBuffer buffer;
    auto take = [&] {
        out.append(buffer.text());
        buffer.clear();
    };
    for (const std::string& material : block.workMaterials) {
        for (int c : format.usableColumns()) {
            format.appendSectionHead(buffer, material, c);
            for (std::size_t g = 0; g < format.groupCount(c); ++g) {
                const RecordGroup group = format.group(c, g);
                ConditionFormat::appendGroupHead(buffer, group);
                take();
                for (const CuttingRow& row : block.cuttingRows) {
                    format.appendRecords(buffer, group, c, &row, 1);
                    take();
                    if (drain && out.size() >= drainAt) drain(out);
                }
            }
        }
    }
}

}  // namespace vorlix
