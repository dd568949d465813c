// SPDX-License-Identifier: MIT
#include "catalogue/progress_texts.h"

namespace vorlix {
namespace {

// 1234567 bytes: "1.2"; whole tenths, so 999999 bytes read "0.9", never "1.0".
std::string megabytes(std::uint64_t bytes) {
    // Whole numbers throughout, so no rounding up and no locale's decimal comma: 2560000 bytes
    // give 25 tenths, printed as "2.5".
    const std::uint64_t tenths = bytes / 100000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string progressLabel(Language lang, std::uint64_t read, std::uint64_t size) {
    const bool ja = lang == Language::Japanese;
    std::string text = ja ? "切削条件ファイルを読み込んでいます: " : "Reading the cutting-condition file: ";
    text += megabytes(read);
    // With a size the two figures stand side by side, such as "2.5 of 10.0 MB"; the unit is added
    // once, at the end.
    if (size != 0) text += (ja ? " / " : " of ") + megabytes(size);
    return text + " MB";
}

std::string_view progressCancelCaption(Language lang) noexcept {
    return lang == Language::Japanese ? "キャンセル" : "Cancel";
}

}  // namespace vorlix
