/*
 * Checks the SQL service against real SQLite files, each test in new folders under the system's
 * temporary folder. The order of calls is the one the service needs: a database is registered with
 * its migrations, then loaded, and only then do execute and select answer for it. A second service
 * on the same folder plays a later run of the program, so what was stored on disk can be told from
 * what was held in memory. Refusals are mostly checked by their message, because a statement that
 * failed for some other reason would prove nothing.
 */
#include "shell/sql/service.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/capture_responder.h"
#include <sys/stat.h>

namespace vl::shell::sql {
namespace {

// mkdtemp writes the chosen name over the X's, so the pattern has to be a writable string. It
// returns a pointer into that same string, which is copied into the path before the string goes
// away.
std::filesystem::path fresh_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vl-sql-XXXXXX").string();
    return mkdtemp(pattern.data());
}

// Shared by several tests. Reusing the same text matters, because a load compares it with what was
// applied before.
const std::vector<local_db::Migration> NOTES = {{1, "v1", "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"}};

using Capture = CaptureResponder;

// The rows a select answered, parsed; an empty list when it failed.
Json rows_of(const Result<std::string>& answer) {
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the empty list lets the caller go on without reading a missing answer.
    EXPECT_TRUE(answer) << answer.message();
    return answer ? Json::parse(*answer) : Json::array();
}

}  // namespace

TEST(SqlService, LoadsOnlyRegisteredDatabasesInItsFolder) {
    // The "data" folder does not exist yet, so the first load has to create it. Testing the mode
    // on the outer folder would show nothing, since mkdtemp already makes that one 0700.
    auto dir = fresh_dir() / "data";
    SqlService service(dir);
    service.add_migrations("sqlite:notes.db", NOTES);
    // An unregistered name, a climb out of the folder, an absolute path and the registered file
    // name without its "sqlite:" prefix: the address must match a registered one in full.
    for (const char* db : {"sqlite:other.db", "sqlite:../notes.db", "sqlite:/tmp/x.db", "notes.db", ""}) {
        EXPECT_FALSE(service.load(db)) << db;
    }
    // Registering alone opens nothing, so a select before the first load is refused.
    EXPECT_FALSE(service.select("sqlite:notes.db", "SELECT 1", Json::array())) << "not loaded yet";
    ASSERT_EQ(*service.load("sqlite:notes.db"), "sqlite:notes.db");
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.db"));
    struct stat info {};
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(SqlService, SecondLoadAppliesNothingAndKeepsRows) {
    auto dir = fresh_dir();
    {
        // The scope ends this service before the next one opens the same file.
        SqlService service(dir);
        service.add_migrations("sqlite:notes.db", NOTES);
        ASSERT_TRUE(service.load("sqlite:notes.db"));
        ASSERT_TRUE(service.execute("sqlite:notes.db", "INSERT INTO notes (body) VALUES (?)", Json::array({"kept"})));
        // The table exists by now, so running the migration again would fail on CREATE TABLE.
        EXPECT_TRUE(service.load("sqlite:notes.db")) << "a second load in the same run";
        service.close_all();
    }
    SqlService next_run(dir);
    next_run.add_migrations("sqlite:notes.db", NOTES);
    ASSERT_TRUE(next_run.load("sqlite:notes.db"));
    EXPECT_EQ(rows_of(next_run.select("sqlite:notes.db", "SELECT body FROM notes", Json::array())),
              Json::parse(R"([{"body":"kept"}])"));
    auto record = rows_of(next_run.select(
        "sqlite:notes.db", "SELECT version, description, success, length(checksum) AS sum FROM _velloran_migrations",
        Json::array()));
    // One row after three loads shows that the migration was recorded once. Only the checksum's
    // length is compared, so the test does not depend on its digits.
    EXPECT_EQ(record, Json::parse(R"([{"version":1,"description":"v1","success":1,"sum":64}])"));
}

TEST(SqlService, RefusesAChangedOrUnknownMigration) {
    auto dir = fresh_dir();
    {
        SqlService service(dir);
        service.add_migrations("sqlite:notes.db", NOTES);
        ASSERT_TRUE(service.load("sqlite:notes.db"));
    }
    SqlService changed(dir);
    // A trailing space changes nothing in what the SQL does, yet the load must refuse it: the text
    // itself is compared, not its effect.
    changed.add_migrations("sqlite:notes.db", {{1, "v1", NOTES[0].sql + " "}});
    auto loaded = changed.load("sqlite:notes.db");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.message(), "migration 1 was previously applied but has been modified");

    SqlService older(dir);
    // The file records migration 1, which this service does not know, as when an older program
    // opens a newer database.
    older.add_migrations("sqlite:notes.db", {});
    EXPECT_FALSE(older.load("sqlite:notes.db"));

    // A migration that fails is not recorded and leaves nothing behind.
    auto other = fresh_dir();
    SqlService broken(other);
    // The first statement is valid and the second is cut short, so the failure comes after table a
    // was made.
    broken.add_migrations("sqlite:b.db", {{1, "v1", "CREATE TABLE a (x); CREATE TABLE oops ("}});
    EXPECT_FALSE(broken.load("sqlite:b.db"));
    SqlService fixed(other);
    // This load succeeds only if both traces are gone: a table a left behind would make CREATE
    // TABLE fail, and a recorded version 1 would be refused for its different text.
    fixed.add_migrations("sqlite:b.db", {{1, "v1", "CREATE TABLE a (x);"}});
    EXPECT_TRUE(fixed.load("sqlite:b.db"));
}

TEST(SqlService, BindsAndAnswersEachType) {
    SqlService service(fresh_dir());
    // Column v has no declared type, so SQLite stores a value as it was bound, and typeof shows
    // which type the service chose.
    service.add_migrations("sqlite:t.db", {{1, "v1", "CREATE TABLE t (id INTEGER PRIMARY KEY, v);"}});
    ASSERT_TRUE(service.load("sqlite:t.db"));
    // What the page sends, what it gets back, and the type SQLite stored.
    struct Case {
        Json value;
        Json stored;
        const char* type;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: passing through one would give
    // back ...992. True comes back as 1 because SQLite has no boolean type.
    const Case cases[] = {
        {"text \xF0\x9F\x94\x91", "text \xF0\x9F\x94\x91", "text"},
        {"", "", "text"},
        {9007199254740993LL, 9007199254740993LL, "integer"},
        {-1, -1, "integer"},
        {1.5, 1.5, "real"},
        {nullptr, nullptr, "null"},
        {true, 1, "integer"},
    };
    for (const auto& c : cases) {
        auto done = service.execute("sqlite:t.db", "INSERT INTO t (v) VALUES (?)", Json::array({c.value}));
        ASSERT_TRUE(done) << done.message();
        EXPECT_EQ(done->rows_affected, 1);
        // Looking the row up by the answered identifier checks last_insert_id along with the
        // value.
        auto rows = rows_of(service.select("sqlite:t.db", "SELECT v, typeof(v) AS type FROM t WHERE id = ?",
                                           Json::array({done->last_insert_id})));
        ASSERT_EQ(rows.size(), 1u) << c.value;
        EXPECT_EQ(rows[0]["v"], c.stored) << c.value;
        EXPECT_EQ(rows[0]["type"], c.type) << c.value;
    }
    // The largest rowid SQLite allows must come back with no digit lost.
    auto big = service.execute("sqlite:t.db", "INSERT INTO t (id, v) VALUES (?, 0)", Json::array({INT64_MAX}));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->last_insert_id, INT64_MAX);
    auto updated = service.execute("sqlite:t.db", "UPDATE t SET v = 0", Json::array());
    // Seven rows from the cases and the one with the largest id.
    EXPECT_EQ(updated->rows_affected, 8);
    auto created = service.execute("sqlite:t.db", "CREATE TABLE u (x)", Json::array());
    // SQLite's own change counter is not reset by CREATE TABLE, so answering it as it stands would
    // repeat the 8 of the update.
    EXPECT_EQ(created->rows_affected, 0);
}

TEST(SqlService, WritesRowsAsJsonText) {
    SqlService service(fresh_dir());
    service.add_migrations("sqlite:t.db", {{1, "v1", "CREATE TABLE t (v);"}});
    ASSERT_TRUE(service.load("sqlite:t.db"));
    // Holds a quote, a backslash, a newline, a tab, a control byte, and characters of two and four
    // bytes in UTF-8.
    ASSERT_TRUE(service.execute("sqlite:t.db", "INSERT INTO t VALUES (?)", Json::array({"say \"hi\"\\\n\t\x01 \xC3\xA9\xF0\x9F\x94\x91"})));
    auto text = service.select("sqlite:t.db",
                               "SELECT v, 1.5 AS r, -7 AS i, NULL AS n, X'00FF' AS b, 'a' AS \"q\"\"x\", 'first' AS d, "
                               "'last' AS d, CAST(X'61FF62C3' AS TEXT) AS bad FROM t",
                               Json::array());
    ASSERT_TRUE(text) << text.message();
    // The text is compared byte for byte, as parsing would hide how it was escaped. Characters
    // beyond ASCII stay raw, and a blob becomes a list of its bytes, X'00FF' giving [0,255]. In
    // the last column FF is never valid UTF-8 and C3 starts a character that is cut off, so each
    // turns into the replacement character EF BF BD. The literal is split before "b", which would
    // otherwise be read as one more hex digit.
    EXPECT_EQ(*text, "[{\"v\":\"say \\\"hi\\\"\\\\\\n\\t\\u0001 \xC3\xA9\xF0\x9F\x94\x91\",\"r\":1.5,\"i\":-7,\"n\":null,"
                     "\"b\":[0,255],\"q\\\"x\":\"a\",\"d\":\"first\",\"d\":\"last\","
                     "\"bad\":\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"}]");
    // A name given twice keeps its first place and its last value, as in a Json object.
    auto row = Json::parse(*text).at(0);
    EXPECT_EQ(row["d"], "last");
    // No rows is an empty list, not an error.
    EXPECT_EQ(rows_of(service.select("sqlite:t.db", "SELECT v FROM t WHERE 0", Json::array())), Json::array());
}

TEST(SqlService, RefusesStatementsThatReachOtherFilesOrAreMalformed) {
    auto dir = fresh_dir();
    // The service gets a subfolder, so outside.db lies beside its folder in a place the process
    // can write. Its absence at the end is then due to the refusals.
    SqlService service(dir / "data");
    service.add_migrations("sqlite:t.db", {{1, "v1", "CREATE TABLE t (v);"}});
    ASSERT_TRUE(service.load("sqlite:t.db"));
    auto outside = (dir / "outside.db").string();
    struct Case {
        std::string query;
        Json values;
        std::string rejection_part;
    };
    // Two cases pass the file name as a bound value, where looking at the query's text would not
    // find it. 18446744073709551615 is 2^64 - 1, above SQLite's largest integer
    // 9223372036854775807, and must be refused rather than wrapped to -1.
    const Case cases[] = {
        {"ATTACH DATABASE ? AS other", Json::array({outside}), "not authorized"},
        {"ATTACH '" + outside + "' AS other", Json::array(), "not authorized"},
        {"DETACH DATABASE main", Json::array(), "not authorized"},
        {"VACUUM INTO ?", Json::array({outside}), "authorization denied"},
        {"SELECT load_extension('/tmp/x')", Json::array(), "not authorized"},
        {"PRAGMA temp_store_directory = '/tmp'", Json::array(), "not authorized"},
        {"INSERT INTO t VALUES (1); DROP TABLE t", Json::array(), "more than one statement"},
        {"INSERT INTO t VALUES (?)", Json::array(), "takes 1 values but 0 were given"},
        {"INSERT INTO t VALUES (?)", Json::array({Json::array({1})}), "not text, a number"},
        {"INSERT INTO t VALUES (?)", Json::array({18446744073709551615ULL}), "out of range"},
        {"SELEC 1", Json::array(), "syntax error"},
        {"", Json::array(), "no statement"},
    };
    for (const auto& c : cases) {
        auto done = service.execute("sqlite:t.db", c.query, c.values);
        ASSERT_FALSE(done) << c.query;
        EXPECT_NE(done.message().find(c.rejection_part), std::string::npos) << c.query << ": " << done.message();
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    // A count of 0 shows that the INSERT before "; DROP TABLE t" did not run either, and that the
    // table is still there.
    EXPECT_EQ(rows_of(service.select("sqlite:t.db", "SELECT count(*) AS n FROM t", Json::array())).at(0)["n"], 0);
    EXPECT_TRUE(service.execute("sqlite:t.db", "VACUUM", Json::array())) << "plain VACUUM stays in the file";
}

// Nothing from the page may hand SQLite native code or a pointer, read an address back, or undo
// the hardening the database is opened with; the pragmas that only read the schema stay.
TEST(SqlService, RefusesWhatReachesNativeCodeOrUndoesTheHardening) {
    SqlService service(fresh_dir());
    service.add_migrations("sqlite:t.db", {{1, "v1", "CREATE TABLE t (v);"}});
    ASSERT_TRUE(service.load("sqlite:t.db"));
    const char* refused[] = {
        "SELECT fts3_tokenizer('simple')",
        "SELECT FTS3_Tokenizer('mine', X'0000000000000000')",
        "CREATE VIRTUAL TABLE v USING fts3(a, tokenize=mine)",
        "CREATE VIRTUAL TABLE v USING fts5(a)",
        "PRAGMA trusted_schema = ON",
        "PRAGMA writable_schema = ON",
        "SELECT * FROM pragma_trusted_schema",
        "PRAGMA busy_timeout = 0",
        "PRAGMA hard_heap_limit = 1",
        "PRAGMA journal_mode = OFF",
        "PRAGMA main.schema_version = 1",
    };
    for (const char* query : refused) {
        auto done = service.execute("sqlite:t.db", query, Json::array());
        ASSERT_FALSE(done) << query;
        // The message must be the refusal itself. A build without one of these modules would also
        // fail, but with another error.
        EXPECT_NE(done.message().find("not authorized"), std::string::npos) << query << ": " << done.message();
    }
    const char* allowed[] = {
        "PRAGMA table_info(t)",
        "SELECT name FROM pragma_table_info('t')",
        "SELECT * FROM pragma_index_xinfo('sqlite_autoindex_x')",
        "PRAGMA quick_check",
        "PRAGMA integrity_check",
        "PRAGMA foreign_key_check",
        "SELECT value FROM json_each('[1,2]')",
    };
    for (const char* query : allowed) {
        auto rows = service.select("sqlite:t.db", query, Json::array());
        EXPECT_TRUE(rows) << query << ": " << rows.message();
    }
}

// One answer is bounded as the JSON text the page receives: an answer of exactly the limit is
// given whole, one byte more is refused with nothing partial.
TEST(SqlService, BoundsTheSizeOfAnAnswer) {
    // The expected answer also sets the limit, by its length.
    struct Case {
        std::string query;
        std::string answer;
    };
    // The limit counts the written text and not the stored bytes. The answer with "abc" is 13
    // bytes, so 13 passes and 12 is refused. The three characters of char(1, 2, 34) take 6 + 6 + 2
    // = 14 bytes once escaped, and an invalid byte grows to three.
    const Case cases[] = {
        {"SELECT 1 WHERE 0", "[]"},
        {"SELECT 'abc' AS v", R"([{"v":"abc"}])"},
        {"SELECT char(1, 2, 34) AS v", R"([{"v":"\u0001\u0002\""}])"},
        {"SELECT CAST(X'61FF62' AS TEXT) AS v", "[{\"v\":\"a\xEF\xBF\xBD" "b\"}]"},
        {"SELECT X'00FF10' AS b, X'' AS e", R"([{"b":[0,255,16],"e":[]}])"},
        {"SELECT -12345 AS i, 1.5 AS r, NULL AS n", R"([{"i":-12345,"r":1.5,"n":null}])"},
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 3) SELECT x FROM c",
         R"([{"x":1},{"x":2},{"x":3}])"},
    };
    for (const auto& c : cases) {
        for (std::size_t limit : {c.answer.size(), c.answer.size() - 1}) {
            // Limits are given when a service is made, so each limit needs its own service and
            // folder.
            SqlService service(fresh_dir(), {.max_answer_bytes = limit});
            service.add_migrations("sqlite:t.db", {{1, "v1", "CREATE TABLE t (v);"}});
            ASSERT_TRUE(service.load("sqlite:t.db"));
            auto rows = service.select("sqlite:t.db", c.query, Json::array());
            if (limit == c.answer.size()) {
                ASSERT_TRUE(rows) << c.query << ": " << rows.message();
                EXPECT_EQ(*rows, c.answer) << c.query;
            } else {
                ASSERT_FALSE(rows) << c.query;
                EXPECT_EQ(rows.message(), format("the answer is larger than {} bytes: select fewer rows or columns at a "
                                                 "time",
                                                 limit));
            }
        }
    }

    // With the program's own bound: refused before SQLite makes the blob's bytes.
    SqlService service(fresh_dir());
    service.add_migrations("sqlite:t.db", {{1, "v1", "CREATE TABLE t (v);"}});
    ASSERT_TRUE(service.load("sqlite:t.db"));
    // The 400000000 bytes are below the bound of 536870912, but as a list each zero takes a digit
    // and a comma, about 800000000 bytes of text.
    auto blob = service.select("sqlite:t.db", "SELECT zeroblob(400000000) AS b", Json::array());
    ASSERT_FALSE(blob);
    EXPECT_EQ(blob.message(), "the answer is larger than 536870912 bytes: select fewer rows or columns at a time");
    // The recursion has no LIMIT, so the size has to be checked while rows are read: a check after
    // the last row would never be reached. The service holds a mutex and cannot be moved; this
    // form builds it in place.
    auto endless = SqlService(fresh_dir(), {.max_answer_bytes = 1 << 20});
    endless.add_migrations("sqlite:t.db", {{1, "v1", "CREATE TABLE t (v);"}});
    ASSERT_TRUE(endless.load("sqlite:t.db"));
    EXPECT_FALSE(endless.select("sqlite:t.db",
                                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c",
                                Json::array()));
}

// A statement that runs past its time is stopped with its own message, and the database is
// free for the next one at once.
TEST(SqlService, StopsAStatementPastItsTimeLimit) {
    using namespace std::chrono_literals;
    SqlService service(fresh_dir(), {.max_statement_time = 100ms});
    service.add_migrations("sqlite:t.db", {{1, "v1", "CREATE TABLE t (v);"}});
    ASSERT_TRUE(service.load("sqlite:t.db"));
    // count(*) gives no row until the recursion ends, which it never does, so the time limit stops
    // it and not the size of the answer.
    const std::string endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
    const std::string STOPPED = "the statement ran longer than 100 ms and was stopped";
    auto selected = service.select("sqlite:t.db", endless, Json::array());
    ASSERT_FALSE(selected);
    EXPECT_EQ(selected.message(), STOPPED);
    auto executed = service.execute("sqlite:t.db", "INSERT INTO t " + endless, Json::array());
    ASSERT_FALSE(executed);
    EXPECT_EQ(executed.message(), STOPPED);
    EXPECT_TRUE(service.execute("sqlite:t.db", "INSERT INTO t VALUES (1)", Json::array()));
    // Only the plain insert left a row; the stopped one added nothing.
    EXPECT_EQ(rows_of(service.select("sqlite:t.db", "SELECT count(*) AS n FROM t", Json::array())).at(0)["n"], 1);
}

TEST(SqlService, OperationsReadTheirArguments) {
    SqlService service(fresh_dir());
    service.add_migrations("sqlite:t.db", {{1, "v1", "CREATE TABLE t (v);"}});
    auto ops = service.operations();
    // Calls the operation of that name as the page would and returns what it answered. The capture
    // is read as soon as the handler returns, so the answer has to be there by then. The arguments
    // are moved into the call, which is why the loop ends at the first match.
    auto run = [&](std::string_view name, Json args) {
        auto capture = std::make_shared<Capture>();
        for (const auto& op : ops) {
            if (op.name != name) continue;
            op.handler(Call{std::string(name), std::move(args), "main", nullptr, capture});
            break;
        }
        return capture;
    };
    EXPECT_EQ(run("sql.load", {{"db", "sqlite:t.db"}})->answer, "sqlite:t.db");
    auto inserted = run("sql.execute", {{"db", "sqlite:t.db"}, {"query", "INSERT INTO t VALUES (?)"}, {"values", {"a"}}});
    EXPECT_EQ(inserted->answer, Json::parse(R"({"rowsAffected":1,"lastInsertId":1})"));
    auto rows = run("sql.select", {{"db", "sqlite:t.db"}, {"query", "SELECT v FROM t"}, {"values", Json::array()}});
    EXPECT_EQ(rows->answer, Json::parse(R"([{"v":"a"}])"));
    // A missing list of values is refused and not taken as an empty one.
    auto missing = run("sql.select", {{"db", "sqlite:t.db"}, {"query", "SELECT 1"}});
    EXPECT_EQ(missing->rejection,
              "invalid args `values` for command `sql.select`: command sql.select missing required key values");
}

}  // namespace vl::shell::sql
