// SPDX-License-Identifier: MIT
#include "arguments.h"

#include <charconv>
#include <system_error>

#include "shell_quote.h"
#include "util/ascii.h"
#include "version.h"

namespace vorlix::cli {
namespace {

// Turns the command line into an Options value, or into text and an exit status to stop with. The
// table of options drives both sides: parseArguments looks each option up in it and switches on
// the id found, and usageText prints its rows between a fixed head and tail, followed by the table
// of exit statuses. Parsing makes two passes, because the meaning of --version depends on whether
// --restore appears anywhere before "--". Checks that depend on the whole line, such as the number
// of paths, run after the second pass. Problems end in usageError, whose return value becomes the
// result of the parse.
constexpr std::string_view kProgram = "vorlix-register";

// The header promises rising order and nothing here sorts the rows, so a new status has to be
// inserted in its place by value. usageText prints the rows in this order, and exitStatuses hands
// out the same array.
constexpr ExitStatusMeaning kExitStatuses[] = {
    {exit_code::Registered, "every file was registered, the history listed or the version restored",
     "すべてのファイルを登録した、履歴を一覧した、または版を元に戻した"},
    {exit_code::Declined, "not replaced: an existing condition file was kept",
     "置き換えなかった: 既存の加工条件ファイルを残した"},
    {exit_code::Usage, "usage error: nothing was registered", "使い方の誤り: 何も登録していない"},
    {exit_code::InvalidInput, "invalid input: a check of a path failed, or no such version is kept",
     "入力の誤り: パスの確認で失敗した、またはその版は残っていない"},
    {exit_code::CalculationRejected, "the calculation file was rejected", "計算ファイルを受け付けなかった"},
    {exit_code::RegistrationFailed, "registration or restore failed", "登録または元に戻す処理に失敗した"},
    {exit_code::OutputFailed, "standard output could not be written, and no file failed",
     "標準出力に書き込めなかった（失敗したファイルはない）"},
};

// Ties a row of kOptions to its case in the switch of parseArguments. The switch has no default,
// so a new enumerator needs a case there as well as a row in the table.
enum class OptionId {
    Language,
    Yes,
    No,
    Check,
    Quiet,
    Strict,
    Verbose,
    Json,
    History,
    Restore,
    Help,
    Version
};

// One option: its names, and its help in English and in Japanese, lines
// after the first continued in the help's second column.
struct Option {
    OptionId id;
    std::string_view shortName;  // "-y"; empty when it has none
    std::string_view longName;   // "--yes"
    // Lines are separated by '\n' with none at the end: optionLines would turn a trailing one into
    // an extra blank line in the help.
    std::string_view help;
    std::string_view japanese;
};

// The order of the rows is the order of the help. An empty name means the option lacks that form.
// The -L: row exists for the help alone: its short name is display text, not something to match,
// so optionNamed passes over it.
constexpr Option kOptions[] = {
    {OptionId::Language, "-L:JPN, -L:ENG", "",
     "language of the messages (default: TARNEX_LANG, else the\n"
     "locale: Japanese when it starts with ja)",
     "メッセージの言語（既定: TARNEX_LANG、次にロケール。ja で始まれば日本語）"},
    {OptionId::Yes, "-y", "--yes", "replace existing condition files without asking",
     "既存の加工条件ファイルを確認せずに置き換える"},
    {OptionId::No, "-n", "--no", "never replace an existing condition file",
     "既存の加工条件ファイルを置き換えない"},
    {OptionId::Check, "", "--check",
     "check everything and write nothing: print where each file\n"
     "would go, how many sections and records it would hold, and\n"
     "whether it would replace a file; never asks, and replaces\n"
     "as --yes does unless --no is given",
     "すべてを確認し、何も書き込まない: 各ファイルの登録先、\n"
     "セクション数とレコード数、既存ファイルを置き換えるかを表示する。\n"
     "確認は行わず、--no がなければ --yes と同じく置き換えるものとする"},
    {OptionId::Quiet, "-q", "--quiet",
     "print nothing when everything went well: no paths, no\n"
     "completion and no replaced-file messages; failures, files\n"
     "kept, questions, reading notes and the report of --check\n"
     "remain",
     "すべて成功したときは何も表示しない（パス、完了、置き換えの\n"
     "メッセージも）。失敗、残したファイル、確認、読み取りの注意、\n"
     "--check の報告は表示する"},
    {OptionId::Strict, "", "--strict",
     "a line of an input that was not used or may have been\n"
     "misread fails the file's stage: nothing is written",
     "使われなかった行や誤読のおそれがある行があれば、その\n"
     "ファイルの段階を失敗とする: 何も書き込まない"},
    {OptionId::Verbose, "-v", "--verbose", "with --check, also print the calculation table as read",
     "--check で、読み取った計算テーブルも表示する"},
    {OptionId::Json, "", "--json",
     "print one JSON object a line on standard output for each\n"
     "event instead of the lines below (see the manual page)",
     "下記の行の代わりに、イベントごとに JSON オブジェクトを\n"
     "標準出力へ 1 行ずつ出力する（マニュアルページ参照）"},
    {OptionId::History, "", "--history",
     "list the versions kept of each condition file DEST (of all,\n"
     "without DEST), newest first: number, time, size, and the\n"
     "files that replaced it",
     "各加工条件ファイル DEST（省略時はすべて）の残された版を\n"
     "新しい順に一覧する: 番号、時刻、サイズ、置き換えたファイル"},
    {OptionId::Restore, "", "--restore",
     "put version N (default 1, the newest) of DEST back, asked\n"
     "and replaced as a registration is; the file it replaces is\n"
     "kept as a version too. A DEST changed since that version's\n"
     "registration is restored only after a second question",
     "DEST の版 N（既定 1、最新）を登録と同じ確認と置き換えで\n"
     "元に戻す。置き換えられるファイルも版として残す。その版の登録後に\n"
     "変更された DEST は、2 つ目の確認の後にだけ戻す"},
    {OptionId::Help, "-h", "--help", "show this help and exit", "このヘルプを表示して終了する"},
    {OptionId::Version, "", "--version", "show the version and exit (with --restore: --version N)",
     "バージョンを表示して終了する（--restore では --version N）"},
};

// Ends with a blank line because usageText appends the option rows directly after it. The program
// name is spelled out in this text rather than taken from kProgram, so a change of name has to be
// made in both places.
constexpr std::string_view kUsageHead =
    "Usage: vorlix-register [OPTION]... CUTFILE... CALFILE NTBLDIR\n"
    "  or:  vorlix-register --history [DEST]...\n"
    "  or:  vorlix-register [OPTION]... --restore DEST [--version N]\n"
    "Register each cutting-condition file CUTFILE, scaled by the calculation file\n"
    "CALFILE, in the machining-technology folder NTBLDIR (which must hold COND):\n"
    "each condition file is written to NTBLDIR/COND/STANDARD/<tool type>/ and its\n"
    "path printed on standard output. A condition file that is replaced is kept\n"
    "first as a version in the history ($XDG_STATE_HOME/vorlix/history, else\n"
    "~/.local/state/vorlix/history).\n"
    "\n";

// Ends with the heading of the status list, whose rows usageText appends next. The limits and the
// status numbers quoted here are plain text, not derived from constants or from kExitStatuses, so
// they have to be kept in step by hand, in the Japanese text too.
constexpr std::string_view kUsageTail =
    "\n"
    "Without --yes or --no each replacement is asked on the terminal, and\n"
    "answered no when standard input is not a terminal. The calculation file and\n"
    "the folder are checked and read once; then every CUTFILE is tried in turn.\n"
    "Each message is one line on standard error,\n"
    "'vorlix-register: [FILE[:LINE]: ][ID] TEXT[: REASON]'; a name that holds\n"
    "control characters is printed quoted as $'...'. Standard input ('-') can be\n"
    "neither CUTFILE nor CALFILE. Each line of an input that was not used or may\n"
    "have been misread is noted, even with -q, before the message of its file:\n"
    "'vorlix-register: FILE:LINE: warning: TEXT'. With several files each\n"
    "completion names its file, and one line of counts (registered, kept,\n"
    "failed) ends the run.\n"
    "\n"
    "At most 10 versions of each condition file and 1 GiB in all are kept (the\n"
    "oldest go first): VORLIX_HISTORY_VERSIONS and VORLIX_HISTORY_BYTES, or the\n"
    "lines 'versions = N' and 'bytes = SIZE' of ~/.config/vorlix/history.conf, set\n"
    "other limits; 0 turns the history off.\n"
    "\n"
    "Exit status (with several files, the highest of their statuses: 5 outranks 1;\n"
    "6 only when no file failed):\n";

constexpr std::string_view kUsageHeadJa =
    "使い方: vorlix-register [オプション]... CUTFILE... CALFILE NTBLDIR\n"
    "  または: vorlix-register --history [DEST]...\n"
    "  または: vorlix-register [オプション]... --restore DEST [--version N]\n"
    "切削条件ファイル CUTFILE を計算ファイル CALFILE の係数で換算し、加工技術\n"
    "フォルダ NTBLDIR（COND を含むこと）に登録する: 加工条件ファイルは\n"
    "NTBLDIR/COND/STANDARD/<工具種類>/ に書き込まれ、そのパスを標準出力に表示する。\n"
    "置き換えられる加工条件ファイルは、先に履歴の版として残す\n"
    "（$XDG_STATE_HOME/vorlix/history、なければ ~/.local/state/vorlix/history）。\n"
    "\n";

constexpr std::string_view kUsageTailJa =
    "\n"
    "--yes も --no もなければ、置き換えのたびに端末で確認する。標準入力が端末で\n"
    "なければ「いいえ」と答えたものとする。計算ファイルとフォルダは一度だけ確認し\n"
    "読み込み、その後 CUTFILE を順に処理する。メッセージは標準エラーに 1 行ずつ\n"
    "'vorlix-register: [FILE[:LINE]: ][ID] TEXT[: 理由]' と表示する。制御文字を\n"
    "含む名前は $'...' と引用して表示する。標準入力（'-'）は CUTFILE にも CALFILE\n"
    "にも指定できない。使われなかった行や誤読のおそれがある行は、-q でも、その\n"
    "ファイルのメッセージの前に 'vorlix-register: FILE:LINE: warning: TEXT' と\n"
    "表示する。複数のファイルでは、完了の行がファイルを示し、最後に登録・残した・\n"
    "失敗の件数を 1 行で表示する。\n"
    "\n"
    "各加工条件ファイルの版は 10 個まで、全体で 1 GiB まで残す（古いものから\n"
    "消す）。VORLIX_HISTORY_VERSIONS と VORLIX_HISTORY_BYTES、または\n"
    "~/.config/vorlix/history.conf の 'versions = N' と 'bytes = SIZE' の行で\n"
    "上限を変えられる。0 で履歴を使わない。\n"
    "\n"
    "終了ステータス（複数のファイルでは最も大きいもの: 5 は 1 より優先。\n"
    "6 は失敗したファイルがないときだけ）:\n";

// The first column of the help: "-y, --yes", "    --check".
std::string namesOf(const Option& o) {
    // Without a long name the short one is printed as it stands, which is how "-L:JPN, -L:ENG"
    // comes out whole. The four spaces in the next case are the width of "-y, ", so long names
    // line up whether or not a short one precedes them.
    if (o.longName.empty()) return std::string(o.shortName);
    if (o.shortName.empty()) return "    " + std::string(o.longName);
    return std::string(o.shortName) + ", " + std::string(o.longName);
}

// Formats one row of the help: the names padded to a fixed width, then the help text with its
// later lines indented to the same column.
std::string optionLines(const Option& o, std::string_view help) {
    constexpr std::size_t kColumn = 16;
    std::string names = namesOf(o);
    // "-y, --yes" has 9 characters and gets 7 spaces; "-L:JPN, -L:ENG" has 14 and gets 2. Names of
    // 16 characters or more still get one space, so they never run into the help, though its first
    // line then starts further right.
    names.append(names.size() < kColumn ? kColumn - names.size() : 1, ' ');
    std::string text = "  " + names;
    for (std::size_t begin = 0; begin <= help.size();) {
        // find returns npos, the largest size_t, when no newline is left, so the minimum is the
        // end of the text and the last line needs no special case.
        const std::size_t end = std::min(help.find('\n', begin), help.size());
        // The first line already follows the names. Later ones are indented by 18: the 16 of the
        // column plus the two spaces that open the row.
        if (begin != 0) text.append(kColumn + 2, ' ');
        text.append(help.substr(begin, end - begin)).append("\n");
        // Steps over the newline. After the last line this is size + 1, which ends the loop: for
        // "a\nb" begin takes the values 0, 2 and 4, and 4 is past the size of 3.
        begin = end + 1;
    }
    return text;
}

// Matches whole names only, so neither abbreviations nor bundled short options such as "-qv" are
// found. An empty argument would equal the empty short name of --check; parseArguments keeps that
// from happening by taking empty arguments as paths first. The result points into the static
// table, or is null when nothing matches.
const Option* optionNamed(std::string_view arg) {
    for (const Option& o : kOptions)
        if (o.id != OptionId::Language && (arg == o.shortName || arg == o.longName)) return &o;
    return nullptr;
}

// Accepts a decimal number from 1 up to the largest int and nothing else.
std::optional<int> versionNumber(std::string_view text) {
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The end check rejects trailing characters, as in "3x", where from_chars succeeds after the
    // 3. Empty text, a leading space or a plus sign, and a value too large for int come back as an
    // error code. "0" and "-1" parse but fail the lower bound.
    if (ec != std::errc{} || end != text.data() + text.size() || n < 1) return std::nullopt;
    return n;
}

}  // namespace

// The span refers to a static array, so it stays valid for the whole run.
std::span<const ExitStatusMeaning> exitStatuses() noexcept { return kExitStatuses; }

std::string usageText(Language lang) {
    const bool ja = lang == Language::Japanese;
    std::string text(ja ? kUsageHeadJa : kUsageHead);
    // Any language other than Japanese gets the English text, here and in the other parts.
    for (const Option& o : kOptions) text += optionLines(o, ja ? o.japanese : o.help);
    text += ja ? kUsageTailJa : kUsageTail;
    for (const ExitStatusMeaning& row : kExitStatuses)
        text +=
            "  " + std::to_string(row.status) + "  " + std::string(ja ? row.japanese : row.meaning) + "\n";
    return text;
}

// The reason is written unchanged, so callers pass text that came from the user through
// shellQuoted first. Returning the status lets a caller report and stop in one statement.
int usageError(std::ostream& err, std::string_view reason) {
    err << kProgram << ": " << reason << '\n' << "Try 'vorlix-register --help' for more information.\n";
    return exit_code::Usage;
}

// Returns nullopt when the run should go on. Results are added to what `options` already holds, so
// it should be freshly constructed, and after an error it may be partly filled. For "--restore a
// --version 3" the mode becomes Restore, paths holds "a", version is 3, and languageArgs holds
// "--restore" and "a".
std::optional<int> parseArguments(std::span<const std::string_view> args, Options& options,
                                  std::string& printed, std::ostream& err, Language helpLanguage) {
    bool optionsEnded = false;
    // With --restore, --version takes the number of the version.
    bool restoring = false;
    // A pass of its own, since --version may come before --restore and must already be read as
    // taking a number. It stops at "--", after which "--restore" is a path.
    for (std::string_view arg : args) {
        if (arg == "--") break;
        restoring = restoring || arg == "--restore";
    }
    bool versionNext = false;
    for (std::string_view arg : args) {
        // Comes before every other test, so the argument after --version is taken as its number
        // whatever it looks like: "-1" is reported as a bad number, not as an unknown option.
        if (versionNext) {
            versionNext = false;
            const std::optional<int> n = versionNumber(arg);
            if (!n)
                return usageError(err, "--version takes a positive number, not '" + shellQuoted(arg) + "'");
            options.version = *n;
            options.versionGiven = true;
            continue;
        }
        // Collects paths and options alike up to "--", for the later reading of the language. The
        // branches for "--" and for the version number take their own argument out again. The
        // entries are views into the caller's strings, which must outlive `options`, while paths
        // holds copies.
        if (!optionsEnded) options.languageArgs.push_back(arg);
        // An empty argument and a lone "-" count as paths here, and so does anything after "--",
        // even "-y".
        if (optionsEnded || arg.empty() || arg.front() != '-' || arg == "-") {
            options.paths.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            options.languageArgs.pop_back();
            continue;
        }
        // Language options are read as the desktop program reads them, afterwards.
        if (arg.size() >= 3 && equalsIgnoreAsciiCase(arg.substr(0, 3), "-L:")) continue;
        // Only with --restore; otherwise "--version=2" falls through to the lookup and is an
        // unknown option. The prefix has 10 characters, so substr(10) leaves "2", and "--version="
        // leaves an empty text that versionNumber rejects.
        if (restoring && arg.starts_with("--version=")) {
            options.languageArgs.pop_back();
            const std::string_view number = arg.substr(10);
            const std::optional<int> n = versionNumber(number);
            if (!n)
                return usageError(err,
                                  "--version takes a positive number, not '" + shellQuoted(number) + "'");
            options.version = *n;
            options.versionGiven = true;
            continue;
        }
        const Option* option = optionNamed(arg);
        if (option == nullptr) return usageError(err, "unknown option '" + shellQuoted(arg) + "'");
        switch (option->id) {
        // Not reached, because optionNamed never returns this row; the case keeps the switch
        // complete.
        case OptionId::Language: break;
        case OptionId::Yes:
        case OptionId::No: {
            const OverwriteAnswer a =
                option->id == OptionId::Yes ? OverwriteAnswer::Yes : OverwriteAnswer::No;
            // Repeating the same answer is accepted; only a differing one is an error. `answer`
            // stays empty when neither option is given, which is distinct from No.
            if (options.answer && *options.answer != a)
                return usageError(err, "--yes and --no exclude each other");
            options.answer = a;
            break;
        }
        case OptionId::Check: options.check = true; break;
        case OptionId::Quiet: options.quiet = true; break;
        case OptionId::Strict: options.strict = true; break;
        case OptionId::Verbose: options.verbose = true; break;
        case OptionId::Json: options.json = true; break;
        // Ends the parse at once, so later arguments go unchecked and the path counts below are
        // not applied, while an error in an earlier argument has already been returned.
        case OptionId::Help: printed = usageText(helpLanguage); return exit_code::Registered;
        case OptionId::History:
        case OptionId::Restore: {
            const Mode mode = option->id == OptionId::History ? Mode::History : Mode::Restore;
            // Register is the default mode and so means that neither option has been seen yet.
            // Giving the same one twice passes.
            if (options.mode != Mode::Register && options.mode != mode)
                return usageError(err, "--history and --restore exclude each other");
            options.mode = mode;
            break;
        }
        case OptionId::Version:
            if (restoring) {
                // Takes "--version" itself back out of languageArgs; its number never gets in,
                // because the branch at the top of the loop handles it before the push.
                options.languageArgs.pop_back();
                versionNext = true;
                break;
            }
            printed = std::string(kProgram) + " (Vorlix) " + std::string(kVersion) + "\n";
            return exit_code::Registered;
        }
    }
    // The line ended straight after --version, as in "--restore DEST --version".
    if (versionNext) return usageError(err, "--version takes the number of a version");
    // These checks wait until the whole line is read, since the mode, the paths and the options
    // may come in any order.
    switch (options.mode) {
    case Mode::Register:
        // At least one CUTFILE, then CALFILE and NTBLDIR: two paths are too few, and beyond three
        // each further one is another CUTFILE.
        if (options.paths.size() < 3) return usageError(err, "expected CUTFILE... CALFILE NTBLDIR");
        break;
    case Mode::History:
        // Paths are not counted in this mode: none at all is valid and asks for the history of all
        // condition files.
        if (options.check || options.answer)
            return usageError(err, "--history takes no --check, --yes or --no");
        break;
    case Mode::Restore:
        if (options.check) return usageError(err, "--restore takes no --check");
        if (options.paths.size() != 1) return usageError(err, "--restore takes one condition file DEST");
        break;
    }
    return std::nullopt;
}

}  // namespace vorlix::cli
