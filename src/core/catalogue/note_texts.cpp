// SPDX-License-Identifier: MIT
#include "catalogue/note_texts.h"

#include <array>
#include <cstddef>
#include <string>

#include "fields/shown_text.h"

namespace vorlix {
namespace {

// Turns reading notes into messages in Japanese or English. A constant table pairs a note kind
// with a template in both languages; noteTemplate finds the template by kind, and noteText copies
// it while replacing places such as {row} and {text} with the note's values. Two further functions
// word a count of notes, as the heading of a list and as the reason for a strict failure; they
// build their strings in code and don't use the table. Nothing here keeps state between calls.
struct NoteEntry {
    NoteKind kind;
    // Both texts are views of string literals, which last as long as the program. That lets
    // noteTemplate return them without a copy; a view of a temporary string would be left
    // dangling.
    std::string_view japanese;
    // Places may come in another order than in the Japanese text: CalcNotANumber names the row
    // first in Japanese and the field first in English.
    std::string_view english;
};

// The array takes its length from its entries, and an entry's position has no meaning; if two had
// the same kind, the earlier would win. A place must be spelt exactly as noteText tests it, or it
// reaches the user braces and all. What {number} means depends on the kind: another row for
// CalcLabelOfOtherRow, the last line for QuotedLineBreak, a count for CalcExtraColumns.
constexpr std::array kNoteEntries{
    NoteEntry{NoteKind::CalcEmptyDataLine,
              "ラベルも値もないデータ行が {row} 行目として数えられ、以降の行がずれています: «{text}»",
              "a data line with no label and no value counts as row {row} and shifts the rows below it: "
              "«{text}»"},
    NoteEntry{NoteKind::CalcLabelOfOtherRow,
              "{row} 行目のラベル «{text}» は {number} 行目の名前です。行がずれていませんか",
              "row {row} is labelled «{text}», the name of row {number}: the rows may be shifted"},
    NoteEntry{NoteKind::CalcNotANumber,
              "{row} 行目の項目 {field} «{text}» は数値ではないため、値なしとして読みました",
              "field {field} of row {row} «{text}» is not a number and was read as no value"},
    NoteEntry{
        NoteKind::CalcQuotedComma,
        "{row} 行目の項目 {field}: 引用符内のカンマは桁区切りではありませんが、除いて «{text}» と読みました",
        "field {field} of row {row}: the comma inside quotes is no thousands separator, yet it was "
        "removed and the value read as «{text}»"},
    NoteEntry{NoteKind::CalcBeyondTwelveRows, "12 行を超えるデータ行 ({row} 行目) は使われません: «{text}»",
              "data line {row} is past the twelfth and is not used: «{text}»"},
    NoteEntry{
        NoteKind::CalcColumnIncomplete,
        "項目 {field} (加工区分 {number}) には値がありますが、1～8 行目も 8～12 行目もそろっていないため"
        "書き込まれません。値のない行: {text}",
        "field {field} (process class {number}) has values but neither rows 1-8 nor rows 8-12 "
        "complete, so it is not written; rows without a value: {text}"},
    NoteEntry{NoteKind::CutRowWhiteSpace, "項目 {field} «{text}» に空白が含まれるため、この行は使われません",
              "field {field} «{text}» holds white space, so the line gives no row"},
    NoteEntry{NoteKind::CutRowSign, "項目 {field} «{text}» に符号が含まれるため、この行は使われません",
              "field {field} «{text}» holds a sign, so the line gives no row"},
    NoteEntry{NoteKind::CutRowExponent, "項目 {field} «{text}» が指数表記のため、この行は使われません",
              "field {field} «{text}» is in exponent notation, so the line gives no row"},
    NoteEntry{NoteKind::CutRowFullWidth,
              "項目 {field} «{text}» に全角文字が含まれるため、この行は使われません",
              "field {field} «{text}» holds a full-width character, so the line gives no row"},
    NoteEntry{NoteKind::CutRowNoComma, "カンマのない行は使われません: «{text}»",
              "a line without a comma gives no row: «{text}»"},
    NoteEntry{NoteKind::CutRowTooFewFields,
              "工具径、回転数、送り速度の 3 項目がそろわないため、この行は使われません: «{text}»",
              "the line holds fewer than three fields (diameter, spindle speed, feed rate) and gives no "
              "row: «{text}»"},
    NoteEntry{NoteKind::CutRowEmptyField, "項目 {field} が空のため、この行は使われません",
              "field {field} is empty, so the line gives no row"},
    NoteEntry{NoteKind::CutRowControlCharacter,
              "項目 {field} «{text}» に制御文字が含まれるため、この行は使われません",
              "field {field} «{text}» holds a control character, so the line gives no row"},
    NoteEntry{NoteKind::CutRowOutOfRange, "項目 {field} «{text}» は大きすぎるため、この行は使われません",
              "field {field} «{text}» is too large, so the line gives no row"},
    NoteEntry{NoteKind::CutRowOther, "項目 {field} «{text}» は数値ではないため、この行は使われません",
              "field {field} «{text}» is not a number, so the line gives no row"},
    NoteEntry{NoteKind::CutThousandsUnquoted,
              "項目 {field} «{text}» は引用符のない桁区切りの後ろの 3 "
              "桁かもしれません。回転数と送り速度を確認してください",
              "field {field} «{text}» may be the last three digits of a number with an unquoted thousands "
              "separator: check the spindle speed and the feed rate"},
    NoteEntry{NoteKind::CutQuotedComma,
              "項目 {field}: 引用符内のカンマは桁区切りではありませんが、除いて «{text}» と読みました",
              "field {field}: the comma inside quotes is no thousands separator, yet it was removed and the "
              "value read as «{text}»"},
    NoteEntry{NoteKind::CutNameDropped,
              "被削材名 «{text}» は半角英数字と記号以外の文字または引用符を含むため使われません",
              "the work-material name «{text}» holds a character other than printable ASCII, or a quote, "
              "and is not used"},
    NoteEntry{NoteKind::CutNameCut, "被削材名 «{text}» は 15 文字を超えるため、先頭 15 文字に切り詰めました",
              "the work-material name «{text}» is longer than 15 characters and was cut to its first 15"},
    NoteEntry{NoteKind::CutNamesMerged,
              "切り詰めにより、同じブロックの 2 つの被削材名が «{text}» になりました",
              "after the cut to 15 characters two work-material names of one block are both «{text}»"},
    NoteEntry{NoteKind::CutKeyNotAtStart,
              "TOOL_TYPE または WORK_MAT が行の先頭にありません。値は行の先頭から数えて読まれます: «{text}»",
              "the line holds TOOL_TYPE or WORK_MAT but does not start with it; its value is read counting "
              "from the start of the line: «{text}»"},
    NoteEntry{NoteKind::FileUtf16, "ファイルが UTF-16 テキストです。CSV として保存してください",
              "the file is UTF-16 text; save it as CSV"},
    NoteEntry{
        NoteKind::FileNulBytes,
        "1 行目に NUL バイトがあります。UTF-16 テキストかバイナリファイルです。CSV として保存してください",
        "the first line holds NUL bytes: the file is UTF-16 text or not text at all; save it as CSV"},
    NoteEntry{NoteKind::FileTabSeparated,
              "項目がタブで区切られています。カンマ区切り (CSV) で保存してください",
              "fields are separated by tabs; save the file as comma-separated values (CSV)"},
    NoteEntry{NoteKind::FileCrLineEnds,
              "行が CR だけで区切られています。改行を LF または CR LF にして保存してください",
              "lines end in CR alone; save the file with LF or CR LF line ends"},
    NoteEntry{
        NoteKind::FileDecimalCommas,
        "このファイルは小数点にカンマを使っています (ドイツ語やフランス語の設定の表計算ソフトが書く形式)。"
        "小数点をピリオドにして書き出してください",
        "the file uses decimal commas, as a spreadsheet set to a German or French locale writes it; "
        "export it with a dot as decimal separator"},
    NoteEntry{NoteKind::CalcProbableDecimalComma,
              "{row} 行目の項目 {field}: カンマを桁区切りとして «{text}» と読みましたが、"
              "このファイルは小数点にカンマを使っています。小数点のカンマではありませんか",
              "field {field} of row {row}: the comma was read as a thousands separator («{text}»), but the "
              "file uses decimal commas: a decimal comma?"},
    NoteEntry{
        NoteKind::CutProbableDecimalComma,
        "項目 {field} «{text}» は誤って読まれたかもしれません。このファイルは小数点にカンマを使っているため、"
        "カンマは小数点、ピリオドは桁区切りかもしれません",
        "field {field} «{text}» may be misread: the file uses decimal commas, so its comma may be a "
        "decimal comma and its dot may group thousands"},
    NoteEntry{NoteKind::CutDiameterGrouped,
              "桁区切りのある項目から工具径 {text} mm と読みました。小数点のカンマではありませんか",
              "a diameter of {text} mm was read from a field with a thousands separator: a decimal comma?"},
    NoteEntry{NoteKind::FileSemicolonSeparated,
              "項目がセミコロンで区切られています。カンマ区切り (CSV) で保存してください",
              "fields are separated by semicolons; save the file as comma-separated values (CSV)"},
    NoteEntry{NoteKind::QuotedLineBreak,
              "改行を含む引用符付きのセルが {line}～{number} 行目にまたがっています",
              "a quoted cell with a line break spans lines {line}–{number}"},
    NoteEntry{NoteKind::SpreadsheetErrorLine, "表計算ソフトのエラー値です。この行は失われています: «{text}»",
              "a spreadsheet error value; the row is lost: «{text}»"},
    NoteEntry{NoteKind::CalcErrorValue,
              "{row} 行目の項目 {field} «{text}» は表計算ソフトのエラー値のため、値なしとして読みました",
              "field {field} of row {row} «{text}» is a spreadsheet error value and was read as no value"},
    NoteEntry{NoteKind::CutRowErrorValue,
              "項目 {field} «{text}» は表計算ソフトのエラー値のため、この行は使われません",
              "field {field} «{text}» is a spreadsheet error value, so the line gives no row"},
    NoteEntry{NoteKind::CalcExtraColumns,
              "{row} 行目のラベルの後に値が {number} 個あり、6 個を超えています。隠れた列や余分な列があると"
              "値がずれます",
              "row {row} holds {number} values after its label, more than six: a hidden or extra column "
              "moves every value"},
    NoteEntry{NoteKind::CutExtraColumns,
              "この行には数値が {number} 個あり、3 個を超えています。隠れた列や余分な列があると値がずれます: "
              "«{text}»",
              "the line holds {number} numbers, more than three: a hidden or extra column moves every "
              "value: «{text}»"},
    NoteEntry{NoteKind::ByteOrderMarkInside,
              "この行の先頭に UTF-8 のバイト順マークがあります。2 つのファイルをつなげていませんか",
              "a UTF-8 byte-order mark starts this line: were two files joined?"},
    NoteEntry{NoteKind::CrLineEndsInside,
              "この行には CR だけの改行が含まれ、1 行として読まれました: «{text}»",
              "this line holds line ends of CR alone and was read as one line: «{text}»"},
    NoteEntry{NoteKind::CutRowNoBreakSpace,
              "項目 {field} «{text}» にノーブレークスペースが含まれるため、この行は使われません",
              "field {field} «{text}» holds a no-break space, so the line gives no row"},
    NoteEntry{NoteKind::CutRowZero, "項目 {field} が 0 です。列番号や見出しの行ではありませんか: «{text}»",
              "field {field} is zero: a row of column numbers or a heading? «{text}»"},
    NoteEntry{NoteKind::CutSpeedFraction, "回転数 «{text}» の小数部は切り捨てられ、{number} と読みました",
              "the spindle speed «{text}» has a fraction, which was cut: read as {number}"},
    NoteEntry{NoteKind::CutToolTypeUnknown,
              "工具種類 «{text}» は ball, radius, flat, cdrl, drill, tap, ream, boring, chamfer, tball, "
              "tradius, tflat, tdrill, ttap, tream, undercut, plunging のいずれでもありません",
              "the tool type «{text}» is none of ball, radius, flat, cdrl, drill, tap, ream, boring, "
              "chamfer, tball, tradius, tflat, tdrill, ttap, tream, undercut, plunging"},
    NoteEntry{NoteKind::FileNoToolType, "TOOL_TYPE の行がありません。正しいシートですか",
              "no TOOL_TYPE line: is this the right sheet?"},
    NoteEntry{NoteKind::FileNoWorkMaterial, "WORK_MAT の行がありません。正しいシートですか",
              "no WORK_MAT line: is this the right sheet?"},
    NoteEntry{NoteKind::FileNoRow, "工具径、回転数、送り速度の行が 1 つもありません。正しいシートですか",
              "no line gives a row of diameter, spindle speed and feed rate: is this the right sheet?"},
    NoteEntry{NoteKind::MoreNotes, "ほか {number} 件", "and {number} more"},
};

}  // namespace

// Searches the table from the top and returns the template with its places still unfilled. It
// allocates nothing, which suits noexcept. A language other than Japanese gets the English text.
std::string_view noteTemplate(Language lang, NoteKind kind) noexcept {
    for (const NoteEntry& e : kNoteEntries)
        if (e.kind == kind) return lang == Language::Japanese ? e.japanese : e.english;
    // A kind with no entry ends here with an empty view, which noteText turns into an empty
    // message rather than a failure. A new kind therefore needs its entry before its notes say
    // anything.
    return {};
}

std::string noteText(Language lang, const ReadingNote& note) {
    const std::string_view format = noteTemplate(lang, note.kind);
    std::string out;
    // A starting size, not a limit: a control byte in the text comes out as four characters, and
    // the string then grows as needed.
    out.reserve(format.size() + note.text.size());
    // The loop head has no step because the step varies: each branch must move i forward itself,
    // or the loop would never end.
    for (std::size_t i = 0; i < format.size();) {
        // Near the end of the template substr returns fewer characters than asked for, so a longer
        // name compares unequal and nothing is read past the end.
        const auto place = [&](std::string_view name) { return format.substr(i, name.size()) == name; };
        if (place("{field}")) {
            out += std::to_string(note.field);
            // Seven is the length of «{field}» with its braces; the other branches step by the
            // length of their own place. A wrong step would swallow text or leave part of the
            // place in the message.
            i += 7;
        } else if (place("{row}")) {
            out += std::to_string(note.row);
            i += 5;
        } else if (place("{number}")) {
            out += std::to_string(note.number);
            i += 8;
        } else if (place("{line}")) {
            out += std::to_string(note.line);
            i += 6;
        } else if (place("{text}")) {
            // The text comes from the file that was read and may hold control bytes or broken
            // UTF-8, so it goes through appendShown instead of being appended directly.
            appendShown(out, note.text);
            i += 6;
        } else {
            // Copies a byte, not a character. The rest of a multi-byte UTF-8 character follows on
            // the next passes, and a brace byte can't occur inside one, so Japanese text stays
            // whole. A brace that opens no known place is copied here too.
            out += format[i++];
        }
    }
    return out;
}

// Japanese has one form for any count, while English needs the singular for exactly 1: «1 reading
// note:», but «0 reading notes:» and «2 reading notes:». The colon is part of the text, so a
// caller shouldn't add one.
std::string noteCountText(Language lang, std::size_t notes) {
    const std::string count = std::to_string(notes);
    if (lang == Language::Japanese) return "読み取りの注記が " + count + " 件あります:";
    return count + (notes == 1 ? " reading note:" : " reading notes:");
}

// Counts in the same way as noteCountText but ends without a colon, since it is a reason and not a
// heading: 3 notes give «strict: 3 notes» in English.
std::string strictReason(Language lang, std::size_t notes) {
    const std::string count = std::to_string(notes);
    if (lang == Language::Japanese) return "--strict: 注記が " + count + " 件あります";
    return "strict: " + count + (notes == 1 ? " note" : " notes");
}

}  // namespace vorlix
