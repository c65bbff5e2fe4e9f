/*
 * Keeps the open databases by name and offers them to the page as commands that load, change and
 * read. A name has to be registered with its migrations first, then loaded, before a statement can
 * reach it. Statements look up their connection under the mutex but run after it is released, so a
 * slow one does not hold up calls on another database. Failures come back as results and end as
 * rejected calls.
 */
#include "shell/sql/service.h"

#include "base/args.h"
#include "base/format.h"
#include "base/paths.h"

namespace vl::shell::sql {
namespace {

constexpr std::string_view PREFIX = "sqlite:";

}  // namespace

SqlService::SqlService(std::filesystem::path data_dir, Limits limits)
    : m_data_dir(std::move(data_dir)), m_limits(limits) {}

void SqlService::add_migrations(std::string db, std::vector<local_db::Migration> migrations) {
    std::lock_guard lock(m_mutex);
    // Replaces an earlier list for the same name. A database already open is unaffected, because
    // load returns before it looks here.
    m_migrations[std::move(db)] = std::move(migrations);
}

Result<std::string> SqlService::load(const std::string& db) {
    // Held through the opening and its migrations, so two loads of one name at once open the file
    // once; other lookups wait meanwhile.
    std::lock_guard lock(m_mutex);
    if (m_open.contains(db)) return db;
    auto registered = m_migrations.find(db);
    if (registered == m_migrations.end() || !db.starts_with(PREFIX)) return fail(format("unknown database {}", db));
    if (m_data_dir.empty() || !ensure_private_dir(m_data_dir)) return fail("the program's data folder is not available");
    // "sqlite:app.db" becomes app.db inside the data folder.
    auto file = m_data_dir / db.substr(PREFIX.size());
    auto opened = Connection::open(file, registered->second, m_limits);
    if (!opened) return opened.error();
    // Reached only on success: after a failed opening nothing is stored, and the next load tries
    // again.
    m_open.emplace(db, std::shared_ptr<Connection>(std::move(*opened)));
    return db;
}

Result<std::shared_ptr<Connection>> SqlService::connection(const std::string& db) {
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(db);
    if (it == m_open.end()) return fail(format("database {} is not loaded", db));
    // The shared pointer keeps the connection alive for the caller even if close_all empties the
    // map meanwhile.
    return it->second;
}

Result<ExecuteResult> SqlService::execute(const std::string& db, const std::string& query, const Json& values) {
    auto open = connection(db);
    if (!open) return open.error();
    return (*open)->execute(query, values);
}

Result<std::string> SqlService::select(const std::string& db, const std::string& query, const Json& values) {
    auto open = connection(db);
    if (!open) return open.error();
    return (*open)->select(query, values);
}

void SqlService::close_all() {
    // Declared outside the locked block so that connections are destroyed after the mutex is
    // released; their destructors wait for their threads to end.
    std::map<std::string, std::shared_ptr<Connection>> closing;
    {
        std::lock_guard lock(m_mutex);
        closing.swap(m_open);
    }
    // Each connection closes when its last running call lets go of it.
}

std::vector<CommandSpec> SqlService::operations() {
    auto statement = [this](bool selecting) {
        // Holds a bare pointer to this service, which must therefore outlive the returned
        // commands.
        return [this, selecting](const Call& call) {
            auto db = args::text(call, "db");
            if (!db) return call.reject(db.message());
            auto query = args::text(call, "query");
            if (!query) return call.reject(query.message());
            auto values = args::value(call, "values");
            if (!values) return call.reject(values.message());
            if (!values->is_array()) {
                return call.reject(args::wrong_type_message(call.command, "values", "invalid type: expected a sequence"));
            }
            if (selecting) {
                auto rows = select(*db, *query, *values);
                // The rows are already JSON text.
                return rows ? call.resolve_serialized(std::move(*rows)) : call.reject(rows.message());
            }
            auto done = execute(*db, *query, *values);
            if (!done) return call.reject(done.message());
            call.resolve(Json{{"rowsAffected", done->rows_affected}, {"lastInsertId", done->last_insert_id}});
        };
    };
    return {
        CommandSpec{"sql.load", RunMode::Task,
                    [this](const Call& call) {
                        auto db = args::text(call, "db");
                        if (!db) return call.reject(db.message());
                        auto loaded = load(*db);
                        loaded ? call.resolve(*loaded) : call.reject(loaded.message());
                    }},
        CommandSpec{"sql.execute", RunMode::Task, statement(false)},
        CommandSpec{"sql.select", RunMode::Task, statement(true)},
    };
}

}  // namespace vl::shell::sql
