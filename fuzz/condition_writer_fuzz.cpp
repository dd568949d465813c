// SPDX-License-Identifier: MIT
// The condition writer's numbers against the C library's printf in the "C"
// locale: putFixed3 on any double, and whole blocks, drained or not, and
// through the registration's stream, against records built with the C
// library's printf in the formats the condition file is made of; and no
// record value that is not a number.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calc_table.h"
#include "condition_block.h"
#include "format/condition_writer.h"
#include "format/fixed3.h"
#include "reference_rules.h"
#include "registration/condition_stream.h"
#include "registration/cutting_condition.h"

namespace {

namespace ref = vorlix::reference;

// Reports the first difference with some text around it; blocks can be long.
[[noreturn]] void fail(const char* what, const std::string& got, const std::string& expected) {
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    const std::size_t from = at > 80 ? at - 80 : 0;
    std::fprintf(stderr, "mismatch: %s at byte %zu\n  core     [%s]\n  expected [%s]\n", what, at,
                 ref::escaped(std::string_view(got).substr(from, 160)).c_str(),
                 ref::escaped(std::string_view(expected).substr(from, 160)).c_str());
    std::abort();
}

// A name as the cutting-condition reader accepts it: printable ASCII without '"'.
std::string materialName(FuzzedDataProvider& in) {
    std::string name = in.ConsumeRandomLengthString(15);
    for (char& c : name) {
        c = static_cast<char>(0x20 + static_cast<unsigned char>(c) % 0x5F);
        if (c == '"') c = '\'';
    }
    return name;
}

// Any bit pattern (NaNs of both signs, infinities, subnormals, 1e308), or a
// number of the size files hold: a decimal with up to six places, or a
// binary fraction, which puts exact ties at the third decimal.
double anyDouble(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: {
        const auto bits = in.ConsumeIntegral<std::uint64_t>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 1:
        return static_cast<double>(in.ConsumeIntegralInRange<std::int64_t>(-100'000'000, 100'000'000)) /
               std::pow(10.0, in.ConsumeIntegralInRange(0, 6));
    default:
        return std::ldexp(static_cast<double>(in.ConsumeIntegralInRange<std::int32_t>(-1'000'000, 1'000'000)),
                          -in.ConsumeIntegralInRange(0, 20));
    }
}

// An operand of the writer's products: any double, NaNs and infinities too,
// which no record may carry. A huge finite number makes products overflow.
double numberDouble(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange(0, 7) == 0) return std::ldexp(1.0, in.ConsumeIntegralInRange(900, 1023));
    return anyDouble(in);
}

// R1 as the calculation reader can produce it: not negative. (With a NaN the
// sign of N × R1 would depend on the order of the operands; the spindle
// speed of a NaN product is 1 either way.)
double readerDouble(FuzzedDataProvider& in) { return std::fabs(numberDouble(in)); }

template <typename... Args>
std::string printed(const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// N × R1 truncated toward zero, 1 for 0, capped at INT32_MAX. N and R1 come
// from digit-only fields, so the product is never negative; 0 × inf is NaN
// and counts as no speed.
std::int32_t expectedSpindle(std::int32_t n, double r1) {
    const double product = static_cast<double>(n) * r1;
    if (std::isnan(product)) return 1;
    if (product >= 2147483647.0) return INT32_MAX;
    const auto truncated = static_cast<std::int32_t>(std::trunc(product));
    return truncated == 0 ? 1 : truncated;
}

bool finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// The condition file in memory, kept in `text`.
class MemoryOutput final : public vorlix::OutputFile {
public:
    MemoryOutput(std::string& text, bool copies) : text_(text), copies_(copies) {}
    bool write(std::string_view bytes) override {
        text_.append(bytes);
        return true;
    }
    bool copies() const noexcept override { return copies_; }
    bool copyWithin(std::uint64_t from, std::uint64_t length) override {
        if (!copies_ || from + length > text_.size())
            fail("OutputFile::copyWithin", std::to_string(from) + "+" + std::to_string(length),
                 "within " + std::to_string(text_.size()) + " bytes written");
        text_.append(text_, static_cast<std::size_t>(from), static_cast<std::size_t>(length));
        return true;
    }
    bool commit() override { return true; }
    int error() const noexcept override { return 0; }

private:
    std::string& text_;
    bool copies_;
};

// A dry run's file: told what the text holds, never given the text.
class CountingOutput final : public vorlix::OutputFile {
public:
    explicit CountingOutput(vorlix::TextCounts& counts) : counts_(counts) {}
    bool write(std::string_view bytes) override {
        fail("OutputFile::write of a file that only counts", std::string(bytes), "nothing");
    }
    bool countsOnly() const noexcept override { return true; }
    bool count(const vorlix::TextCounts& c) override {
        counts_.sections += c.sections;
        counts_.records += c.records;
        counts_.lines += c.lines;
        counts_.bytes += c.bytes;
        return true;
    }
    bool commit() override { return true; }
    int error() const noexcept override { return 0; }

private:
    vorlix::TextCounts& counts_;
};

vorlix::TextCounts countedLines(const std::string& text) {
    vorlix::TextCounts counts;
    counts.bytes = text.size();
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string_view line(text.data() + start, end - start);
        ++counts.lines;
        counts.sections += line == "[COND]";
        counts.records += line.starts_with("nc-cond,") || line.starts_with("cal-cond,");
    }
    return counts;
}

std::string countsText(const vorlix::TextCounts& c) {
    return std::to_string(c.sections) + " " + std::to_string(c.records) + " " + std::to_string(c.lines) +
           " " + std::to_string(c.bytes);
}

void checkNumbersOnly(const std::string& text) {
    if (const std::optional<std::string> bad = ref::firstNonNumberLine(text))
        fail("a record value that is no number", *bad, "numbers only");
}

std::string expectedBlock(const vorlix::ConditionBlock& block, const vorlix::CalcTable& table) {
    std::string out;
    const char* sep = ",";
    for (const std::string& material : block.workMaterials) {
        for (const vorlix::CalcColumn& col : table.columns) {
            if (col.ncRowsComplete + col.calRowsComplete == 0) continue;
            const auto R = [&](int r) { return col.values[static_cast<std::size_t>(r - 1)]; };
            out += "[COND]\r\n";
            out += printed("%s%s", "work-mat=", material.c_str()) + "\r\n";
            out += printed("%s%d", "prcscls=", col.processClass) + "\r\n";
            out += printed("%s%d", "down-flag=", 0) + "\r\n";
            out += printed("%s%d", "pitch-flag=", 0) + "\r\n";
            if (col.ncRowsComplete == 1) {
                out += printed("%s%s", "#",
                               "cut-cond,cut-dia,tls-tukilen,spindl,cutfeed,aprfeed,extfeed,"
                               "pfdfeed,sldfeed,slowdnhgt") +
                       "\r\n";
                for (const vorlix::CuttingRow& r : block.cuttingRows) {
                    const double d = r.diameter;
                    const double f = r.feedRate;
                    // A record with a value that is not a finite number is left out.
                    if (!finite({d, R(8) * d, R(2) * f, R(3) * f, R(4) * f, R(5) * f, R(6) * f, R(7) * d}))
                        continue;
                    out += printed("%s%s%.*f%s%.*f%s%d%s%.*f%s%.*f%s%.*f%s%.*f%s%.*f%s%.*f", "nc-cond", sep,
                                   3, d, sep, 3, R(8) * d, sep, expectedSpindle(r.spindleSpeed, R(1)), sep, 3,
                                   R(2) * f, sep, 3, R(3) * f, sep, 3, R(4) * f, sep, 3, R(5) * f, sep, 3,
                                   R(6) * f, sep, 3, R(7) * d) +
                           "\r\n";
                }
            }
            if (col.calRowsComplete == 1) {
                out += printed("%s%s", "#", "cal-cond,cut-dia,tls-tukilen,d-pitch,h-pitch,scltol,thick") +
                       "\r\n";
                for (const vorlix::CuttingRow& r : block.cuttingRows) {
                    const double d = r.diameter;
                    if (!finite({d, R(8) * d, R(9) * d, R(10) * d, R(11), R(12)})) continue;
                    out +=
                        printed("%s%s%.*f%s%.*f%s%.*f%s%.*f%s%.*f%s%.*f", "cal-cond", sep, 3, d, sep, 3,
                                R(8) * d, sep, 3, R(9) * d, sep, 3, R(10) * d, sep, 3, R(11), sep, 3, R(12)) +
                        "\r\n";
                }
            }
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);

    for (int i = 0; i < 4; ++i) {
        const double value = anyDouble(in);
        char buf[vorlix::kFixed3Room];
        const std::string got(buf, vorlix::putFixed3(buf, value));
        const std::string expected = printed("%.*f", 3, value);
        if (got != expected) fail("putFixed3", got, expected);
    }

    vorlix::CalcTable table;
    for (vorlix::CalcColumn& col : table.columns) {
        col.processClass = in.ConsumeIntegral<std::int32_t>();
        col.ncRowsComplete = in.ConsumeBool() ? 1 : 0;
        col.calRowsComplete = in.ConsumeBool() ? 1 : 0;
        col.values[0] = readerDouble(in);
        for (std::size_t r = 1; r < col.values.size(); ++r) col.values[r] = numberDouble(in);
    }
    vorlix::ConditionBlock block;
    const auto materials = in.ConsumeIntegralInRange<std::size_t>(1, 3);
    for (std::size_t m = 0; m < materials; ++m) block.workMaterials.push_back(materialName(in));
    const auto rows = in.ConsumeIntegralInRange<std::size_t>(1, 8);
    for (std::size_t r = 0; r < rows; ++r) {
        // Rows often repeat the diameter or the feed rate of the row before.
        const bool again = r > 0 && in.ConsumeBool();
        const double diameter =
            again && in.ConsumeBool() ? block.cuttingRows.back().diameter : numberDouble(in);
        const auto speed = in.ConsumeIntegralInRange<std::int32_t>(0, INT32_MAX);
        const double feed = again && in.ConsumeBool() ? block.cuttingRows.back().feedRate : numberDouble(in);
        block.cuttingRows.push_back({diameter, speed, feed});
    }
    const auto drainAt = in.ConsumeIntegralInRange<std::size_t>(1, 4096);

    const std::string expected = expectedBlock(block, table);
    std::string whole;
    vorlix::writeConditionBlock(block, table, whole);
    if (whole != expected) fail("writeConditionBlock", whole, expected);
    checkNumbersOnly(whole);

    std::string drained;
    std::string buffer = drained;
    vorlix::writeConditionBlock(
        block, table, buffer,
        [&](std::string& b) {
            drained += b;
            b.clear();
        },
        drainAt);
    drained += buffer;
    if (drained != expected) fail("writeConditionBlock with a drain", drained, expected);

    // The same rows through the stream that registrations write with, in
    // units of any size, as one block or two with the same work materials,
    // with all rows in memory or only a few and the rest in a scratch file,
    // into a file that takes copies or not.
    vorlix::StreamOptions options{in.ConsumeBool() ? 2 : 0, in.ConsumeIntegralInRange<std::size_t>(1, 64)};
    if (in.ConsumeBool())
        options.rowMemory = sizeof(vorlix::CuttingRow) * in.ConsumeIntegralInRange<std::size_t>(0, 64);
    // Records repeated within a block copied from the file, from blocks of any size on.
    const bool copies = in.ConsumeBool();
    options.copyRows = in.ConsumeIntegralInRange<std::size_t>(1, 8);
    const auto split = in.ConsumeIntegralInRange<std::size_t>(0, rows - 1);
    std::string namesLine = "WORK_MAT";
    for (const std::string& name : block.workMaterials) namesLine += "," + name;
    vorlix::ConditionBlock first;
    vorlix::appendWorkMaterialNames(namesLine, first.workMaterials);
    vorlix::ConditionBlock second = first;
    for (std::size_t r = 0; r < rows; ++r)
        (r < split ? first : second).cuttingRows.push_back(block.cuttingRows[r]);
    std::string written;
    {
        vorlix::ConditionStream stream(table, options);
        stream.open(std::make_unique<MemoryOutput>(written, copies));
        for (const vorlix::ConditionBlock* b : {&first, &second}) {
            stream.appendNames(namesLine);
            for (const vorlix::CuttingRow& r : b->cuttingRows) stream.addRow(r);
            if (!stream.closeBlock()) fail("ConditionStream::closeBlock", "false", "true");
        }
        if (!stream.finish()) fail("ConditionStream::finish", "false", "true");
    }
    std::string streamed;  // a block without names or rows is dropped
    for (const vorlix::ConditionBlock* b : {&first, &second})
        if (b->complete()) streamed += expectedBlock(*b, table);
    if (written != streamed) fail("ConditionStream", written, streamed);

    // The same stream into a file that only counts, as a dry run's: told,
    // without the text being made, what the text holds.
    vorlix::TextCounts counted;
    {
        vorlix::ConditionStream stream(table, options);
        stream.open(std::make_unique<CountingOutput>(counted));
        for (const vorlix::ConditionBlock* b : {&first, &second}) {
            stream.appendNames(namesLine);
            for (const vorlix::CuttingRow& r : b->cuttingRows) stream.addRow(r);
            if (!stream.closeBlock()) fail("ConditionStream::closeBlock, counting", "false", "true");
        }
        if (!stream.finish()) fail("ConditionStream::finish, counting", "false", "true");
    }
    const vorlix::TextCounts lines = countedLines(streamed);
    if (counted != lines)
        fail("counted sections, records, lines, bytes", countsText(counted), countsText(lines));
    return 0;
}
