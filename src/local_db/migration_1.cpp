/*
 * Holds the schema of the local database as one SQL text and hands it out as the single entry,
 * version 1, of the list that migrations() builds anew on each call.
 */
#include "local_db/migration_1.h"

namespace vl::local_db {
namespace {

// Spaces and line breaks inside the raw string belong to the migration's text, so even
// reformatting the SQL changes its checksum. The index on history fits listing one workspace
// newest first, and favourites_cache holds an item at most once per user, whatever its workspace.
constexpr const char* V1 = R"sql(CREATE TABLE items (
    id TEXT PRIMARY KEY,
    workspace_id TEXT NOT NULL,
    type TEXT NOT NULL,
    parent_id TEXT,
    collection_id TEXT,
    sort_key TEXT NOT NULL,
    version INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    payload_json TEXT,
    deleted INTEGER NOT NULL DEFAULT 0,
    updated_at TEXT NOT NULL
);

CREATE TABLE sync_state (
    workspace_id TEXT PRIMARY KEY,
    last_seq INTEGER NOT NULL,
    last_pulled_at TEXT
);

CREATE TABLE outbox (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    workspace_id TEXT NOT NULL,
    op_json TEXT NOT NULL,
    created_at TEXT NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    last_error TEXT
);

CREATE TABLE history (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    workspace_id TEXT NOT NULL,
    request_item_id TEXT,
    method TEXT NOT NULL,
    url TEXT NOT NULL,
    status INTEGER,
    duration_ms INTEGER,
    size_bytes INTEGER,
    error TEXT,
    request_json TEXT NOT NULL,
    response_meta_json TEXT,
    response_body_preview TEXT,
    created_at TEXT NOT NULL
);

CREATE INDEX history_ws_created ON history (workspace_id, created_at DESC);

CREATE TABLE favourites_cache (
    user_id TEXT,
    workspace_id TEXT,
    item_id TEXT,
    PRIMARY KEY (user_id, item_id)
);

CREATE TABLE kv (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

}  // namespace

std::vector<Migration> migrations() { return {Migration{1, "v1", V1}}; }

}  // namespace vl::local_db
