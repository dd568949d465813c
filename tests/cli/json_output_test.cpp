// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/note_texts.h"
#include "example_inputs.h"
#include "json_writer.h"
#include "register_command.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace vorlix::testing {
namespace {

using Json = nlohmann::ordered_json;
using Members = std::vector<std::pair<std::string, std::string>>;  // name, type

// The schema as the manual page documents it: each event's members and types.
std::map<std::string, Members> documentedSchema() {
    // The path is absolute through VORLIX_SOURCE_DIR, so the working directory does not matter. If
    // the page cannot be opened, the loop never runs and the schema stays empty; validated() then
    // reports each event as undocumented, so a lost page cannot pass unnoticed.
    std::ifstream page(VORLIX_SOURCE_DIR "/docs/man/vorlix-register.1.in");
    std::map<std::string, Members> schema;
    bool inside = false;
    std::string event;
    for (std::string line; std::getline(page, line);) {
        // The markers are roff comments, which a reader of the rendered page does not see. They
        // start with a dot themselves, so the skip below drops them whichever way the flag has
        // just been set.
        if (line == ".\\\" json-schema-begin") inside = true;
        if (line == ".\\\" json-schema-end") inside = false;
        if (!inside || line.empty() || line.front() == '.') continue;
        // Indentation tells the two kinds of line apart. A line "kept" followed by an indented
        // "file:string" would give the entry "kept" with the one member {"file", "string"};
        // further indented lines add to the same event.
        if (line.front() != ' ') {
            event = line;
            // Indexing creates the entry at once, so an event listed without members still counts
            // as documented.
            schema[event];
            continue;
        }
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            // A word without a colon does not get lost: npos + 1 wraps to 0, so the whole word
            // becomes both name and type, and hasType() then reports the type as unknown.
            const std::size_t colon = word.find(':');
            schema[event].emplace_back(word.substr(0, colon), word.substr(colon + 1));
        }
    }
    return schema;
}

// A trailing "?" in the type admits null as well. "integer" wants a number written as an integer,
// so 1.0 does not match. A type word missing from this list fails the test instead of passing
// quietly; a new one on the page needs a line here.
bool hasType(const Json& value, const std::string& type) {
    if (type == "string") return value.is_string();
    if (type == "string?") return value.is_string() || value.is_null();
    if (type == "integer") return value.is_number_integer();
    if (type == "integer?") return value.is_number_integer() || value.is_null();
    if (type == "boolean") return value.is_boolean();
    if (type == "array") return value.is_array();
    ADD_FAILURE() << "the page names an unknown type " << type;
    return false;
}

// Every line of `out` parsed and checked against the page's schema: one
// object, "event" first, then exactly the members of its kind, in order.
std::vector<Json> validated(const std::string& out) {
    // The page is read once, at the first call, and shared by all later runs in the process.
    static const std::map<std::string, Members> schema = documentedSchema();
    std::vector<Json> events;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        Json object;
        try {
            object = Json::parse(line);
        } catch (const Json::parse_error& e) {
            ADD_FAILURE() << e.what();
            // A rejected line is left out of the result, so the events after it move up by one
            // index. The tests therefore check the kinds or the count before they index.
            continue;
        }
        // The order of these conditions matters: begin().key() needs an object with at least one
        // member. That "event" comes first can be tested only because ordered_json keeps the
        // members in the order of the text; the plain json type would sort them by name.
        if (!object.is_object() || object.empty() || object.begin().key() != "event" ||
            !object["event"].is_string()) {
            ADD_FAILURE() << "not an event";
            continue;
        }
        const auto kind = schema.find(object["event"].get<std::string>());
        if (kind == schema.end()) {
            ADD_FAILURE() << "an event the page does not document";
            continue;
        }
        // The extra one is "event" itself, which the page's member list leaves out.
        EXPECT_EQ(object.size(), kind->second.size() + 1);
        auto member = std::next(object.begin());
        for (const auto& [name, type] : kind->second) {
            // With too few members the size check above has already failed; stopping here keeps
            // the iterator from being read past the end.
            if (member == object.end()) break;
            EXPECT_EQ(member.key(), name);
            EXPECT_TRUE(hasType(member.value(), type)) << name << " is not " << type;
            ++member;
        }
        events.push_back(std::move(object));
    }
    EXPECT_FALSE(events.empty());
    // back() on an empty vector is undefined, and the expectation above does not stop the
    // function.
    if (!events.empty()) {
        EXPECT_EQ(events.back()["event"], "summary");
    }
    return events;
}

std::vector<std::string> kinds(const std::vector<Json>& events) {
    std::vector<std::string> names;
    for (const Json& e : events) names.push_back(e["event"].get<std::string>());
    return names;
}

class JsonOutput : public ::testing::Test {
protected:
    // Both initialisers call dir.str(), so `dir` has to stay declared before these two members.
    JsonOutput() : state_("XDG_STATE_HOME", dir.str("state")), config_("XDG_CONFIG_HOME", dir.str("config")) {
        dir.mkdir("ntbl/COND");
        cutFile = dir.write("in/cond1.csv", kExampleCut);
        calFile = dir.write("in/calc.csv", kExampleCalc);
        ntbl = dir.str("ntbl");
        destination = ntbl + "/COND/STANDARD/ball/cond1.csv";
    }

    struct Run {
        int status;
        std::vector<Json> events;
        std::string err;
    };
    // `args` is taken by value so that the option can be put in front. The views point into its
    // strings and are built only after the insert, which may move them. Each run is also checked
    // against the page's schema, whatever the test itself looks at.
    Run run(std::vector<std::string> args) {
        args.insert(args.begin(), "--json");
        std::vector<std::string_view> views(args.begin(), args.end());
        std::istringstream in;
        std::ostringstream out, err;
        const int status = cli::runRegisterCommand(views, {}, in, out, err);
        return {status, validated(out.str()), err.str()};
    }

    TempDir dir;
    ScopedEnv state_, config_;
    std::string cutFile, calFile, ntbl, destination;
};

TEST_F(JsonOutput, ASuccessIsOneRegisteredEventAndTheSummary) {
    const Run r = run({cutFile, calFile, ntbl});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // ASSERT instead of EXPECT, since the lines below index the events and must not run on a
    // shorter list.
    ASSERT_EQ(kinds(r.events), (std::vector<std::string>{"registered", "summary"}));
    EXPECT_EQ(r.events[0]["destination"], destination);
    EXPECT_EQ(r.events[0]["file"], cutFile);
    EXPECT_EQ(r.events[0]["id"], 2102);
    EXPECT_EQ(r.events[0]["replaced"], false);
    EXPECT_EQ(r.events[1]["registered"], 1);
    EXPECT_EQ(r.events[1]["status"], 0);
}

TEST_F(JsonOutput, AFailureWithNotesNamesItsNotesAndReason) {
    std::string shifted = kExampleCalc;
    shifted.insert(shifted.find('\n') + 1, ",,,,,,\n");
    const std::string calc = dir.write("in/shifted.csv", shifted);
    const Run r = run({"-L:JPN", "--strict", cutFile, calc, ntbl});
    EXPECT_EQ(r.status, 4);
    // At least one note, the failure and the summary. With fewer than two events the unsigned
    // subtraction below would wrap around.
    ASSERT_GE(r.events.size(), 3u);
    const Json& failed = r.events[r.events.size() - 2];
    EXPECT_EQ(failed["event"], "failed");
    EXPECT_EQ(failed["id"], 2019);
    EXPECT_EQ(failed["status"], 4);
    EXPECT_EQ(failed["where"], calc);
    // All events but the last two are notes: five events would mean three notes, with "failed" at
    // index 3. The same number must appear in "notes" and in the Japanese reason.
    const std::size_t notes = r.events.size() - 2;
    EXPECT_EQ(failed["notes"], notes);
    EXPECT_EQ(failed["reason"], strictReason(Language::Japanese, notes));
    for (std::size_t i = 0; i < notes; ++i) {
        EXPECT_EQ(r.events[i]["event"], "note");
        EXPECT_EQ(r.events[i]["input"], "calculation");
        EXPECT_EQ(r.events[i]["file"], calc);
    }
    EXPECT_EQ(r.events[0]["line"], 2);  // the blank row
}

TEST_F(JsonOutput, ABatchEndsEachFileAndCountsThem) {
    const std::string second = dir.write("in/cond2.csv", kExampleCut);
    const std::string noRows = dir.write("in/norows.csv", "TOOL_TYPE,ball\nWORK_MAT,A\n");
    // The old file makes the second input raise a question. No terminal is there to answer it, so
    // the answer is false and the file is kept.
    dir.write("ntbl/COND/STANDARD/ball/cond2.csv", "old");
    const Run r = run({cutFile, second, noRows, calFile, ntbl});
    EXPECT_EQ(r.status, 5);
    // Events follow the order of the arguments: cond1 gives "registered", cond2 "question" and
    // "kept", norows "note" and "failed". The status is that of the failure, 5, not the 1 of a
    // kept file.
    ASSERT_EQ(kinds(r.events),
              (std::vector<std::string>{"registered", "question", "kept", "note", "failed", "summary"}));
    EXPECT_EQ(r.events[1]["answer"], false);
    EXPECT_EQ(r.events[1]["by"], "no-terminal");
    EXPECT_EQ(r.events[2]["file"], second);
    // The file without rows says so before it fails.
    EXPECT_EQ(r.events[3]["file"], noRows);
    EXPECT_EQ(r.events[4]["id"], 2018);
    EXPECT_EQ(r.events[5]["registered"], 1);
    EXPECT_EQ(r.events[5]["kept"], 1);
    EXPECT_EQ(r.events[5]["failed"], 1);
}

TEST_F(JsonOutput, CheckReportsWhatWouldBeWrittenAndTheTable) {
    const Run r = run({"--check", "--verbose", cutFile, calFile, ntbl});
    EXPECT_EQ(r.status, 0);
    // Twelve calculation rows, one "checked" and the summary.
    ASSERT_EQ(r.events.size(), 14u);
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(r.events[static_cast<std::size_t>(row)]["event"], "calculation_row");
        EXPECT_EQ(r.events[static_cast<std::size_t>(row)]["values"].size(), 6u);
    }
    EXPECT_EQ(r.events[12]["event"], "checked");
    EXPECT_EQ(r.events[12]["would"], "create");
    EXPECT_EQ(r.events[12]["sections"], 3);
    EXPECT_EQ(r.events[12]["records"], 10);
}

TEST_F(JsonOutput, HistoryAndRestoreListAndPutBackAVersion) {
    // These three bytes are what the history must show as version 1 with size 3, once the next run
    // has replaced them.
    dir.write("ntbl/COND/STANDARD/ball/cond1.csv", "old");
    ASSERT_EQ(run({"--yes", cutFile, calFile, ntbl}).status, 0);
    // Listing a path without history is no error: it yields "missing" and status 0. Asking to
    // restore a version that is not there, further down, yields "failed" and status 3, with the
    // same id 2021.
    const Run listed = run({"--history", destination, dir.str("ntbl/none.csv")});
    EXPECT_EQ(listed.status, 0);
    ASSERT_EQ(kinds(listed.events), (std::vector<std::string>{"history", "missing", "summary"}));
    EXPECT_EQ(listed.events[0]["version"], 1);
    EXPECT_EQ(listed.events[0]["size"], 3);
    EXPECT_EQ(listed.events[0]["cutting_file"], cutFile);
    EXPECT_EQ(listed.events[1]["id"], 2021);

    const Run restored = run({"--yes", "--restore", destination});
    EXPECT_EQ(restored.status, 0);
    ASSERT_EQ(kinds(restored.events), (std::vector<std::string>{"question", "registered", "summary"}));
    // A restore has its own id, 2103 instead of 2102, and a null "file", as no cutting file was
    // given. The version it reports as kept is for the file it has just replaced.
    EXPECT_EQ(restored.events[1]["id"], 2103);
    EXPECT_EQ(restored.events[1]["file"], nullptr);
    EXPECT_EQ(restored.events[1]["replaced"], true);
    EXPECT_FALSE(restored.events[1]["kept_version"].is_null());

    // Neither --yes nor --no is given, yet no question event is expected: a version that does not
    // exist fails before anything is asked.
    const Run missing = run({"--restore", destination, "--version", "9"});
    EXPECT_EQ(missing.status, 3);
    ASSERT_EQ(kinds(missing.events), (std::vector<std::string>{"failed", "summary"}));
    EXPECT_EQ(missing.events[0]["id"], 2021);
}

// A name in Latin-1 and one with control characters still give valid lines.
TEST_F(JsonOutput, AnyFileNameGivesValidJson) {
    const std::string latin1 = dir.write("in/caf\xe9\x01\"\\.csv", kExampleCut);
    const Run r = run({latin1, calFile, ntbl});
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(kinds(r.events), (std::vector<std::string>{"registered", "summary"}));
    // Parsing turns the escape into the two bytes C3 A9, so the name in an event can differ from
    // the bytes on disk and need not open the file again.
    const std::string named = r.events[0]["file"].get<std::string>();
    EXPECT_EQ(named, dir.str("in/caf\xc3\xa9\x01\"\\.csv"));  // the byte read as U+00E9
}

TEST(JsonString, EscapesWhatIsNoValidUtf8AndKeepsTheRest) {
    struct Case {
        const char* bytes;
        const char* json;
    };
    // Valid UTF-8 passes through raw. Bytes that form no valid sequence are escaped one by one
    // with their own value, so ED A0 80 becomes three escapes and not one. DEL is escaped too,
    // though JSON would allow it raw.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"\xe5\x8a\xa0\xe5\xb7\xa5", "\"\xe5\x8a\xa0\xe5\xb7\xa5\""},  // 加工
        {"\"\\\n\t\r\x01\x7f", "\"\\\"\\\\\\n\\t\\r\\u0001\\u007f\""},
        {"\xe9t\xe9", "\"\\u00e9t\\u00e9\""},                      // Latin-1
        {"\xc0\xaf", "\"\\u00c0\\u00af\""},                        // an overlong slash
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},             // a surrogate
        {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // past U+10FFFF
        {"\xe5\x8a", "\"\\u00e5\\u008a\""},                        // cut short
        {"\xf0\x9f\x94\xa7", "\"\xf0\x9f\x94\xa7\""},              // four bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(cli::jsonString(c.bytes), c.json);
        // This asks the parser, independently of the table, so a wrong expectation above cannot
        // hide invalid JSON.
        EXPECT_TRUE(Json::accept(cli::jsonString(c.bytes)));
    }
}

}  // namespace
}  // namespace vorlix::testing
