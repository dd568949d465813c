// SPDX-License-Identifier: MIT
// The field splitter against the literal reference: the same steps, the same
// fields, in the same order, on any line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fields/field_splitter.h"
#include "reference_rules.h"

namespace {

// The reference is quadratic; longer lines add time, not cases.
constexpr std::size_t kMaxLine = 4096;

using vorlix::reference::Step;
using vorlix::reference::Taken;

// The splitter and the reference have separate Step enums; mapping them by name keeps the
// comparison right even if one of them is reordered. A value outside the three aborts, which the
// fuzzer reports as a crash.
Step fromCore(vorlix::FieldSplitter::Step step) {
    switch (step) {
    case vorlix::FieldSplitter::Step::Field: return Step::Field;
    case vorlix::FieldSplitter::Step::NoField: return Step::NoField;
    case vorlix::FieldSplitter::Step::Unbalanced: return Step::Unbalanced;
    }
    std::abort();
}

const char* name(Step step) {
    switch (step) {
    case Step::Field: return "Field";
    case Step::NoField: return "NoField";
    case Step::Unbalanced: return "Unbalanced";
    }
    return "?";
}

[[noreturn]] void mismatch(const std::vector<Taken>& core, const std::vector<Taken>& expected) {
    auto dump = [](const char* who, const std::vector<Taken>& steps) {
        std::fprintf(stderr, "%s: %zu steps\n", who, steps.size());
        for (const Taken& t : steps)
            std::fprintf(stderr, "  %s [%s]\n", name(t.step), vorlix::reference::escaped(t.field).c_str());
    };
    dump("splitter", core);
    dump("reference", expected);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer takes -1 as a request to keep this input out of the corpus.
    if (size > kMaxLine) return -1;
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    std::vector<Taken> core;
    vorlix::FieldSplitter splitter(line);
    std::string field;
    std::size_t fields = 0;
    while (splitter.hasMore()) {
        const Step step = fromCore(splitter.next(field));
        // The text is recorded for a Field step alone, so whatever `field` holds after another
        // step cannot cause a difference.
        core.push_back({step, step == Step::Field ? field : std::string{}});
        if (step == Step::Field) ++fields;
        // Leaves before the count check: after an unbalanced quote no further step is taken and
        // fieldCount() is not compared.
        if (step == Step::Unbalanced) break;
        if (splitter.fieldCount() != fields) mismatch(core, vorlix::reference::split(line));
    }

    const std::vector<Taken> expected = vorlix::reference::split(line);
    // Also catches a splitter that stops too early or too late, since the lengths of the lists
    // must agree.
    if (core != expected) mismatch(core, expected);
    return 0;
}
