// SPDX-License-Identifier: MIT
// What the command line tells before it replaces a file: the file by its full
// path, the calculation file's notes, that the replacement cannot be undone,
// and for a restore the version it puts back.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "register_command_fixture.h"
#include "scoped_env.h"

namespace vorlix::testing {
namespace {

using Json = nlohmann::ordered_json;

std::vector<Json> events(const std::string& out) {
    std::vector<Json> all;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) all.push_back(Json::parse(line));
    return all;
}

// The lines of `text` that hold `part`, each ended.
std::string linesWith(const std::string& text, const std::string& part) {
    std::string found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos) found += line + "\n";
    return found;
}

std::string localTime(std::int64_t timeNs) {
    const auto seconds = static_cast<std::time_t>(timeNs / 1000000000);
    std::tm local{};
    char text[32] = {};
    ::localtime_r(&seconds, &local);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

struct Words {
    const char* option;
    const char* destination;
    const char* tooLarge;
    const char* version;
    const char* bytes;
};

const Words kWords[] = {
    {"-L:ENG", "Destination: ",
     "This replacement cannot be undone: the existing file is larger than the history's limit, so it cannot "
     "be kept.",
     "Version put back: ", " bytes)"},
    {"-L:JPN",
     "登録先: ", "この置き換えは元に戻せません: 現在のファイルは履歴の上限より大きいため、履歴に残せません。",
     "戻す版: ", " バイト)"},
};

class ToldBefore : public RegisterCommand {
protected:
    ToldBefore()
        : state_("XDG_STATE_HOME", dir.str("state")),
          config_("XDG_CONFIG_HOME", dir.str("config")),
          versions_("VORLIX_HISTORY_VERSIONS", std::nullopt),
          bytes_("VORLIX_HISTORY_BYTES", "1K") {
        // A blank row after the first shifts every row of the table: notes, known before the question.
        std::string shifted = kExampleCalc;
        shifted.insert(shifted.find('\n') + 1, ",,,,,,\n");
        calFile = dir.write("in/shifted.csv", shifted);
    }
    // The destination over the history's limit: it cannot be kept.
    void standLarge() { dir.write("ntbl/COND/STANDARD/ball/cond1.csv", std::string(4096, 'x')); }

private:
    ScopedEnv state_, config_, versions_, bytes_;
};

// The notes first, then the path and that it cannot be undone, then the
// question; the notes are not printed again after it.
TEST_F(ToldBefore, TheOverwriteQuestionIsToldThePathTheNotesAndThatItCannotBeUndone) {
    for (const Words& w : kWords) {
        SCOPED_TRACE(w.option);
        standLarge();
        // Declined without a question: the notes come with the outcome, as they always did.
        const Outcome plain = run({w.option, "--no", cutFile, calFile, ntbl});
        const std::string notes = linesWith(plain.err, calFile + ":");
        ASSERT_NE(notes, "") << plain.err;
        EXPECT_EQ(linesWith(plain.err, w.destination), "");

        const Outcome asked = run({w.option, cutFile, calFile, ntbl}, {std::nullopt, true}, "n\n");
        EXPECT_EQ(asked.status, 1);
        const std::string told = notes + "vorlix-register: " + w.destination + destination + "\n" +
                                 "vorlix-register: " + w.tooLarge + "\n";
        EXPECT_EQ(asked.err.substr(0, told.size()), told);
        EXPECT_EQ(linesWith(asked.err, calFile + ":"), notes);  // once
        EXPECT_NE(asked.err.find("[2201]", told.size()), std::string::npos) << asked.err;

        // --yes: the same lines before the file is replaced, then the completion.
        const Outcome yes = run({w.option, "--yes", cutFile, calFile, ntbl});
        EXPECT_EQ(yes.status, 0) << yes.err;
        EXPECT_EQ(yes.err.substr(0, told.size()), told);
        EXPECT_EQ(linesWith(yes.err, calFile + ":"), notes);
        EXPECT_NE(yes.err.find("[2102]", told.size()), std::string::npos);

        // -q prints no path, but says what cannot be got back.
        standLarge();
        const Outcome quiet = run({w.option, "-q", "--yes", cutFile, calFile, ntbl});
        EXPECT_EQ(quiet.status, 0);
        EXPECT_EQ(quiet.err.substr(0, notes.size()), notes);
        EXPECT_EQ(linesWith(quiet.err, w.destination), "");
        EXPECT_EQ(linesWith(quiet.err, w.tooLarge), std::string("vorlix-register: ") + w.tooLarge + "\n");
    }
}

// A file that will be kept is told only by its path; so is a new one, never asked about.
TEST_F(ToldBefore, AFileThatWillBeKeptIsToldOnlyByItsPath) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    const Outcome yes = run({"-L:ENG", "--yes", cutFile, dir.write("in/calc.csv", kExampleCalc), ntbl});
    EXPECT_EQ(yes.status, 0);
    EXPECT_EQ(yes.err.substr(0, yes.err.find('\n') + 1),
              "vorlix-register: Destination: " + destination + "\n");
    EXPECT_EQ(linesWith(yes.err, "cannot be undone"), "");
    std::filesystem::remove(destination);
    EXPECT_EQ(linesWith(run({"-L:ENG", "--yes", cutFile, dir.str("in/calc.csv"), ntbl}).err, "Destination: "),
              "");
}

// The question's event carries what the lines tell; the notes come before it, once.
TEST_F(ToldBefore, TheQuestionEventCarriesTheFacts) {
    standLarge();
    const Outcome r = run({"--json", "-L:ENG", "--yes", cutFile, calFile, ntbl});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<Json> all = events(r.out);
    std::size_t notes = 0;
    while (notes < all.size() && all[notes]["event"] == "note") ++notes;
    ASSERT_GT(notes, 0u);
    ASSERT_LT(notes, all.size());
    const Json& question = all[notes];
    EXPECT_EQ(question["event"], "question");
    EXPECT_EQ(question["destination"], destination);
    EXPECT_EQ(question["calculation_notes"], notes);
    EXPECT_EQ(question["cannot_be_undone"], kWords[0].tooLarge);
    EXPECT_TRUE(question["version_size"].is_null());
    std::size_t later = 0;
    for (std::size_t i = notes + 1; i < all.size(); ++i) later += all[i]["event"] == "note" ? 1u : 0u;
    EXPECT_EQ(later, 0u);
    EXPECT_EQ(r.err, "");  // --yes: told in the event, not on the terminal
}

// The restore's question names the file and the version it really puts back.
TEST_F(ToldBefore, TheRestoreQuestionIsToldThePathTheTimeAndTheSize) {
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    ASSERT_EQ(run({"--yes", cutFile, dir.write("in/calc.csv", kExampleCalc), ntbl}).status, 0);
    const std::vector<Json> listed = events(run({"--json", "--history", destination}).out);
    ASSERT_EQ(listed.at(0)["event"], "history");
    const std::int64_t timeNs = listed[0]["time_ns"].get<std::int64_t>();
    for (const Words& w : kWords) {
        SCOPED_TRACE(w.option);
        const Outcome declined = run({w.option, "--restore", destination}, {std::nullopt, true}, "n\n");
        EXPECT_EQ(declined.status, 1);
        const std::string told = "vorlix-register: " + std::string(w.destination) + destination + "\n" +
                                 "vorlix-register: " + w.version + localTime(timeNs) + " (3" + w.bytes +
                                 "\n" + "vorlix-register: cond1.csv: [2201] ";
        EXPECT_EQ(declined.err.substr(0, told.size()), told) << declined.err;
    }
    const Outcome json = run({"--json", "--yes", "--restore", destination});
    EXPECT_EQ(json.status, 0);
    const Json question = events(json.out).at(0);
    EXPECT_EQ(question["event"], "question");
    EXPECT_EQ(question["destination"], destination);
    EXPECT_EQ(question["version_time_ns"], timeNs);
    EXPECT_EQ(question["version_size"], 3);
    EXPECT_EQ(readFile(destination), "old");
}

}  // namespace
}  // namespace vorlix::testing
