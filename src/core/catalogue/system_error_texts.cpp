// SPDX-License-Identifier: MIT
#include "catalogue/system_error_texts.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vorlix {
namespace {

// Words a system error for the user. English takes the system's own text; Japanese looks the
// number up in a constant table and falls back to the number with the system's text for an error
// not listed. The table is searched by value, so its order is free.
struct ErrorText {
    int error;
    std::string_view japanese;
};

// The errors that reach the user from files, folders and disks.
constexpr ErrorText kJapanese[] = {
    {ENOSPC, "ディスクの空き容量が足りません"},
    {EDQUOT, "ディスク使用量の割り当て(クォータ)を超えています"},
    {EACCES, "アクセス権がありません"},
    {EPERM, "この操作は許可されていません"},
    {EROFS, "読み取り専用のファイルシステムです"},
    {ENOENT, "ファイルまたはフォルダがありません"},
    {ENOTDIR, "フォルダではありません"},
    {EISDIR, "フォルダです"},
    {EEXIST, "同じ名前のファイルが既にあります"},
    {ENOTEMPTY, "フォルダが空ではありません"},
    {EIO, "入出力エラーです"},
    {EMFILE, "開いているファイルが多すぎます"},
    {ENFILE, "システム全体で開いているファイルが多すぎます"},
    {ENAMETOOLONG, "ファイル名が長すぎます"},
    {ELOOP, "たどらないシンボリックリンクか、リンクの階層が深すぎます"},
    {EXDEV, "別のファイルシステムへは移動できません"},
    {EBUSY, "使用中です"},
    {ETXTBSY, "ファイルが使用中です"},
    {EAGAIN, "一時的に使用できません。もう一度お試しください"},
    {ENOMEM, "メモリが足りません"},
    {EFBIG, "ファイルが大きすぎます"},
    {EINVAL, "無効な操作です"},
    {EOPNOTSUPP, "このファイルシステムではできない操作です"},
    {ESTALE, "ネットワーク上のファイルが無効になりました"},
    {ETIMEDOUT, "時間内に応答がありませんでした"},
    {ENODEV, "デバイスがありません"},
    {ENXIO, "デバイスがありません"},
};

}  // namespace

std::string systemErrorText(Language lang, int error) {
    if (error == 0) return {};
    // Copied at once, because a later call of strerror may overwrite the text it returned.
    const std::string system = std::strerror(error);
    if (lang != Language::Japanese) return system;
    for (const ErrorText& text : kJapanese)
        if (text.error == error) return std::string(text.japanese);
    // EPIPE, for example, is not listed; on Linux in the C locale it gives «システムエラー 32 (Broken
    // pipe)».
    return "システムエラー " + std::to_string(error) + " (" + system + ")";
}

}  // namespace vorlix
