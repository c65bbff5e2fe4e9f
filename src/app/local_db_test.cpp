// The local database as the program opens it: migration 1 applied by the SQL service to a real
// file. The service sits in a higher folder than the database, so the test sits with the program.

#include <cstdlib>

#include <gtest/gtest.h>

#include "local_db/migration_1.h"
#include "shell/sql/service.h"

namespace vl::local_db {
namespace {

using shell::sql::SqlService;
const std::string DB(DATABASE);

// Each test builds its own, in a new directory, so rows and id counters start from nothing.
struct Loaded {
    Loaded() : service([] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl-localdb-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place and returns a pointer into pattern,
        // so the string must be writable and the path has to be copied out before it goes.
        return std::filesystem::path(mkdtemp(pattern.data()));
    }()) {
        // Registered before load, which opens the database and has to know its migrations by then.
        service.add_migrations(DB, migrations());
        auto loaded = service.load(DB);
        EXPECT_TRUE(loaded) << loaded.message();
    }
    Json select(const std::string& query, Json values = Json::array()) {
        auto rows = service.select(DB, query, values);
        EXPECT_TRUE(rows) << rows.message();
        // A failed query is already recorded as a test failure; the empty array lets the caller's
        // comparison go on without reading a result that isn't there.
        return rows ? Json::parse(*rows) : Json::array();
    }
    void execute(const std::string& query, Json values) {
        auto done = service.execute(DB, query, values);
        EXPECT_TRUE(done) << query << ": " << done.message();
    }
    SqlService service;
};

// "name TYPE [NOT NULL] [DEFAULT x] [PK n]" per column, in order.
std::vector<std::string> columns(Loaded& db, const std::string& table) {
    std::vector<std::string> out;
    for (const auto& row : db.select("SELECT * FROM pragma_table_info(?)", Json::array({table}))) {
        std::string text = row["name"].get<std::string>() + " " + row["type"].get<std::string>();
        if (row["notnull"] == 1) text += " NOT NULL";
        // SQLite gives the default as its SQL text, so a default of 0 arrives as the string "0".
        // For outbox.attempts the line becomes "attempts INTEGER NOT NULL DEFAULT 0".
        if (!row["dflt_value"].is_null()) text += " DEFAULT " + row["dflt_value"].get<std::string>();
        // pk is the column's place in the primary key counted from 1, and 0 for a column outside
        // it.
        if (row["pk"] != 0) text += " PK " + std::to_string(row["pk"].get<int>());
        out.push_back(text);
    }
    return out;
}

}  // namespace

TEST(LocalDb, SchemaHasTheTablesAndColumns) {
    Loaded db;
    using V = std::vector<std::string>;
    EXPECT_EQ(columns(db, "items"), (V{"id TEXT PK 1", "workspace_id TEXT NOT NULL", "type TEXT NOT NULL", "parent_id TEXT",
                                       "collection_id TEXT", "sort_key TEXT NOT NULL", "version INTEGER NOT NULL",
                                       "seq INTEGER NOT NULL", "payload_json TEXT", "deleted INTEGER NOT NULL DEFAULT 0",
                                       "updated_at TEXT NOT NULL"}));
    EXPECT_EQ(columns(db, "sync_state"),
              (V{"workspace_id TEXT PK 1", "last_seq INTEGER NOT NULL", "last_pulled_at TEXT"}));
    EXPECT_EQ(columns(db, "outbox"), (V{"id INTEGER PK 1", "workspace_id TEXT NOT NULL", "op_json TEXT NOT NULL",
                                        "created_at TEXT NOT NULL", "attempts INTEGER NOT NULL DEFAULT 0", "last_error TEXT"}));
    EXPECT_EQ(columns(db, "history"),
              (V{"id TEXT PK 1", "user_id TEXT NOT NULL", "workspace_id TEXT NOT NULL", "request_item_id TEXT",
                 "method TEXT NOT NULL", "url TEXT NOT NULL", "status INTEGER", "duration_ms INTEGER", "size_bytes INTEGER",
                 "error TEXT", "request_json TEXT NOT NULL", "response_meta_json TEXT", "response_body_preview TEXT",
                 "created_at TEXT NOT NULL"}));
    // The key spans two columns, user_id then item_id, with workspace_id between them but outside
    // the key.
    EXPECT_EQ(columns(db, "favourites_cache"), (V{"user_id TEXT PK 1", "workspace_id TEXT", "item_id TEXT PK 2"}));
    EXPECT_EQ(columns(db, "kv"), (V{"key TEXT PK 1", "value TEXT NOT NULL"}));

    // An underscore in LIKE matches any one character, so the second pattern escapes it to leave
    // out just the names that begin with one. Ordering by rowid lists the tables as they were
    // created.
    auto tables = db.select(
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name NOT LIKE '\\_%' ESCAPE '\\' "
        "ORDER BY rowid");
    EXPECT_EQ(tables, Json::parse(R"([{"name":"items"},{"name":"sync_state"},{"name":"outbox"},{"name":"history"},
                                      {"name":"favourites_cache"},{"name":"kv"}])"));
    // Indexes that SQLite makes itself for primary keys have no SQL text, so this keeps the ones
    // created by a statement.
    auto indexes = db.select("SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL");
    EXPECT_EQ(indexes, Json::parse(R"([{"name":"history_ws_created"}])"));
    // key = 1 keeps the declared columns and drops the rowid that SQLite appends to the index. A
    // desc of 1 means newest first within a workspace.
    auto keyed = db.select("SELECT name, desc FROM pragma_index_xinfo('history_ws_created') WHERE key = 1");
    EXPECT_EQ(keyed, Json::parse(R"([{"name":"workspace_id","desc":0},{"name":"created_at","desc":1}])"));
    auto autoincrement = db.select("SELECT name FROM sqlite_schema WHERE sql LIKE '%AUTOINCREMENT%'");
    EXPECT_EQ(autoincrement, Json::parse(R"([{"name":"outbox"}])"));
}

TEST(LocalDb, OutboxIdsAreNeverReused) {
    Loaded db;
    const std::string insert = "INSERT INTO outbox (workspace_id, op_json, created_at) VALUES (?, ?, ?)";
    db.execute(insert, {"w", "{}", "t"});
    db.execute(insert, {"w", "{}", "t"});
    // With the table empty, a plain INTEGER PRIMARY KEY would start again at 1. AUTOINCREMENT
    // remembers that 1 and 2 were given out, so the next row gets 3.
    db.execute("DELETE FROM outbox", Json::array());
    db.execute(insert, {"w", "{}", "t"});
    EXPECT_EQ(db.select("SELECT id, attempts, last_error FROM outbox"),
              Json::parse(R"([{"id":3,"attempts":0,"last_error":null}])"));
    // The counter lives in SQLite's own table, which is why it outlasts the deleted rows.
    EXPECT_EQ(db.select("SELECT seq FROM sqlite_sequence WHERE name = 'outbox'"), Json::parse(R"([{"seq":3}])"));
}

TEST(LocalDb, FavouriteOfAnotherWorkspaceReplacesTheRow) {
    Loaded db;
    const std::string insert = "INSERT OR REPLACE INTO favourites_cache (user_id, workspace_id, item_id) VALUES (?, ?, ?)";
    db.execute(insert, {"u", "w1", "i"});
    // Same user and item as the row before, so the key clashes and REPLACE removes the w1 row
    // before adding this one. The third insert differs in user_id and stands beside it, which
    // leaves two rows.
    db.execute(insert, {"u", "w2", "i"});
    db.execute(insert, {"u2", "w1", "i"});
    EXPECT_EQ(db.select("SELECT user_id, workspace_id FROM favourites_cache ORDER BY user_id"),
              Json::parse(R"([{"user_id":"u","workspace_id":"w2"},{"user_id":"u2","workspace_id":"w1"}])"));
}

}  // namespace vl::local_db
