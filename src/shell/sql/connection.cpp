#include "shell/sql/connection.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <span>

#include <sodium.h>
#include <sqlite3.h>

#include "base/format.h"

namespace vl::shell::sql {
namespace {

constexpr const char* BOOKKEEPING = R"(CREATE TABLE IF NOT EXISTS _velloran_migrations (
    version INTEGER PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TEXT NOT NULL,
    success INTEGER NOT NULL,
    checksum TEXT NOT NULL
))";

// Pragmas the page may run: reading the schema and checking the file. Every other one is
// refused, among them those that change the open-time hardening (trusted_schema,
// writable_schema), the time and size bounds (busy_timeout, hard_heap_limit) or where files go.
constexpr const char* ALLOWED_PRAGMAS[] = {
    "table_info", "table_xinfo", "table_list", "index_list", "index_info", "index_xinfo",
    "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check",
};

// Functions that load native code or hand SQLite a pointer to call.
constexpr const char* REFUSED_FUNCTIONS[] = {"load_extension", "fts3_tokenizer"};

bool listed(const char* name, std::span<const char* const> names) {
    return name && std::any_of(names.begin(), names.end(), [&](const char* listed) { return sqlite3_stricmp(name, listed) == 0; });
}

// Statements may only touch this database: an ATTACH of a file (VACUUM INTO attaches its
// target the same way) is refused; an empty name is SQLite's private temporary database,
// which plain VACUUM uses. A name given as a parameter is not known here and is refused.
// Virtual tables are refused too: the page has none, and their modules parse their own data.
int authorize(void*, int action, const char* first, const char* second, const char*, const char*) {
    switch (action) {
    case SQLITE_ATTACH:
        return first && !*first ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_DETACH:
    case SQLITE_CREATE_VTABLE:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        return listed(second, REFUSED_FUNCTIONS) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA:
        return listed(first, ALLOWED_PRAGMAS) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

Error db_error(sqlite3* db) { return fail(format("error returned from database: {}", sqlite3_errmsg(db))); }

Result<Unit> exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return fail(format("error returned from database: {}", text));
    }
    return Unit{};
}

Result<Unit> prepare_one(sqlite3* db, const std::string& query, const Json& values, Statement& out) {
    if (!values.is_array()) return fail("values must be a list");
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, query.c_str(), static_cast<int>(query.size()), &out.stmt, &tail) != SQLITE_OK) {
        return db_error(db);
    }
    if (!out.stmt) return fail("the query holds no statement");
    // Whatever follows the first statement would silently not run: refuse it instead.
    for (const char* rest = tail; rest && *rest; ++rest) {
        if (!std::strchr(" \t\r\n;", *rest)) return fail("the query holds more than one statement");
    }
    int expected = sqlite3_bind_parameter_count(out.stmt);
    if (static_cast<std::size_t>(expected) != values.size()) {
        return fail(format("the query takes {} values but {} were given", expected, values.size()));
    }
    for (int i = 0; i < expected; ++i) {
        const Json& value = values[static_cast<std::size_t>(i)];
        int rc = SQLITE_OK;
        int index = i + 1;
        switch (value.type()) {
        case Json::value_t::null: rc = sqlite3_bind_null(out.stmt, index); break;
        case Json::value_t::boolean: rc = sqlite3_bind_int64(out.stmt, index, value.get<bool>() ? 1 : 0); break;
        case Json::value_t::number_integer: rc = sqlite3_bind_int64(out.stmt, index, value.get<std::int64_t>()); break;
        case Json::value_t::number_unsigned: {
            auto number = value.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(INT64_MAX)) return fail(format("value {} is out of range", index));
            rc = sqlite3_bind_int64(out.stmt, index, static_cast<std::int64_t>(number));
            break;
        }
        case Json::value_t::number_float: rc = sqlite3_bind_double(out.stmt, index, value.get<double>()); break;
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            rc = sqlite3_bind_text64(out.stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        default:
            return fail(format("value {} is not text, a number, a boolean or null", index));
        }
        if (rc != SQLITE_OK) return db_error(db);
    }
    return Unit{};
}

// Virtual machine steps between two looks at the clock.
constexpr int STEPS_PER_CHECK = 1000;

// Stops the statement being stepped once it has run past its time limit.
class StatementClock {
public:
    StatementClock(sqlite3* db, std::chrono::milliseconds limit)
        : m_db(db), m_limit(limit), m_deadline(std::chrono::steady_clock::now() + limit) {
        sqlite3_progress_handler(db, STEPS_PER_CHECK, &StatementClock::check, this);
    }
    ~StatementClock() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    StatementClock(const StatementClock&) = delete;
    StatementClock& operator=(const StatementClock&) = delete;

    // The failure of a step that did not end with SQLITE_DONE or SQLITE_ROW.
    Error failure() const {
        if (!m_expired) return db_error(m_db);
        return fail(format("the statement ran longer than {} ms and was stopped", m_limit.count()));
    }

private:
    static int check(void* data) {
        auto* self = static_cast<StatementClock*>(data);
        if (std::chrono::steady_clock::now() < self->m_deadline) return 0;
        self->m_expired = true;
        return 1;
    }

    sqlite3* m_db;
    std::chrono::milliseconds m_limit;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_expired = false;
};

Error answer_too_large(std::size_t limit) {
    return fail(format("the answer is larger than {} bytes: select fewer rows or columns at a time", limit));
}

std::size_t decimal_digits(unsigned char byte) { return byte >= 100 ? 3 : byte >= 10 ? 2 : 1; }

// Appends one value of a row as JSON text unless `out` would then pass `room` bytes. Texts and
// integers, nearly all of what is read, are written directly; reals as the JSON library writes
// them; blobs as lists of byte values. A large text or blob is measured before it is written,
// and a blob's size is known before SQLite makes its bytes (a zeroblob takes no memory until
// it is read).
bool append_column(std::string& out, sqlite3_stmt* stmt, int column, std::size_t room) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(stmt, column)).ptr;
        out.append(digits, end);
        break;
    }
    case SQLITE_TEXT: {
        auto* start = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        std::string_view text(start, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
        // Between one and six bytes of JSON for each byte of text.
        if (out.size() + text.size() + 2 > room) return false;
        if (out.size() + 6 * text.size() + 2 > room && out.size() + json_string_size(text) > room) return false;
        append_json_string(out, text);
        return true;
    }
    case SQLITE_FLOAT: out += dump_json(sqlite3_column_double(stmt, column)); break;
    case SQLITE_BLOB: {
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
        if (out.size() + 2 * size + 1 > room) return false;  // at least a digit and a comma a byte
        auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
        std::size_t written = size == 0 ? 2 : size + 1;  // brackets and commas
        for (std::size_t i = 0; i < size; ++i) written += decimal_digits(bytes[i]);
        if (out.size() + written > room) return false;
        out += '[';
        for (std::size_t i = 0; i < size; ++i) {
            if (i > 0) out += ',';
            char digits[4];
            out.append(digits, std::to_chars(digits, digits + sizeof digits, bytes[i]).ptr);
        }
        out += ']';
        return true;
    }
    default: out += "null";
    }
    return out.size() <= room;
}

std::string checksum(std::string_view text) {
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

std::string now_iso8601() {
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Applies each migration not yet recorded, in its own transaction; refuses a database whose
// record shows a changed text or a migration this program does not know.
Result<Unit> migrate(sqlite3* db, const std::vector<local_db::Migration>& migrations) {
    if (auto made = exec(db, BOOKKEEPING); !made) return made;
    for (const auto& migration : migrations) {
        if (auto begun = exec(db, "BEGIN IMMEDIATE"); !begun) return begun;
        auto applied = [&]() -> Result<Unit> {
            Statement find;
            Json version = Json::array({migration.version});
            if (auto ok = prepare_one(db, "SELECT checksum, success FROM _velloran_migrations WHERE version = ?", version, find);
                !ok) {
                return ok;
            }
            std::string sum = checksum(migration.sql);
            if (sqlite3_step(find.stmt) == SQLITE_ROW) {
                auto* recorded = reinterpret_cast<const char*>(sqlite3_column_text(find.stmt, 0));
                if (!recorded || sum != recorded) {
                    return fail(format("migration {} was previously applied but has been modified", migration.version));
                }
                if (sqlite3_column_int(find.stmt, 1) != 1) {
                    return fail(format("migration {} is partially applied; the database needs repair", migration.version));
                }
                return Unit{};
            }
            if (auto ran = exec(db, migration.sql.c_str()); !ran) {
                return fail(format("while executing migration {}: {}", migration.version, ran.message()));
            }
            Statement record;
            Json row = Json::array({migration.version, migration.description, now_iso8601(), 1, sum});
            if (auto ok = prepare_one(db,
                                      "INSERT INTO _velloran_migrations (version, description, installed_on, success, "
                                      "checksum) VALUES (?, ?, ?, ?, ?)",
                                      row, record);
                !ok) {
                return ok;
            }
            if (sqlite3_step(record.stmt) != SQLITE_DONE) return db_error(db);
            return Unit{};
        }();
        if (!applied) {
            (void)exec(db, "ROLLBACK");
            return applied;
        }
        if (auto done = exec(db, "COMMIT"); !done) return done;
    }
    // A record of a migration this program does not have: the file is from a newer program.
    Statement newest;
    if (auto ok = prepare_one(db, "SELECT MAX(version) FROM _velloran_migrations", Json::array(), newest); !ok) return ok;
    std::int64_t known = 0;
    for (const auto& migration : migrations) known = std::max(known, migration.version);
    if (sqlite3_step(newest.stmt) == SQLITE_ROW && sqlite3_column_int64(newest.stmt, 0) > known) {
        return fail(format("migration {} was previously applied but is missing in the resolved migrations",
                           sqlite3_column_int64(newest.stmt, 0)));
    }
    return Unit{};
}

}  // namespace

template <class T>
Result<T> Connection::on_thread(std::function<Result<T>(sqlite3*)> work) {
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto answer = promise->get_future();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back([this, promise, work = std::move(work)] { promise->set_value(work(m_db)); });
    }
    m_ready.notify_one();
    return answer.get();
}

void Connection::loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty()) break;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

Result<std::unique_ptr<Connection>> Connection::open(const std::filesystem::path& file,
                                                     const std::vector<local_db::Migration>& migrations, Limits limits) {
    if (sodium_init() < 0) return fail("the checksum library could not start");
    std::unique_ptr<Connection> connection(new Connection());
    connection->m_limits = limits;
    connection->m_thread = std::thread([raw = connection.get()] {
        pthread_setname_np(pthread_self(), "vl-sqlite");
        raw->loop();
    });
    auto opened = connection->on_thread<Unit>([&](sqlite3*) -> Result<Unit> {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        connection->m_db = db;
        if (rc != SQLITE_OK) return fail(format("error returned from database: {}", db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_set_authorizer(db, authorize, nullptr);
        return migrate(db, migrations);
    });
    if (!opened) return opened.error();
    return connection;
}

Connection::~Connection() {
    if (m_thread.joinable()) {
        (void)on_thread<Unit>([](sqlite3* db) -> Result<Unit> {
            sqlite3_close_v2(db);
            return Unit{};
        });
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_one();
        m_thread.join();
    }
}

Result<ExecuteResult> Connection::execute(const std::string& query, const Json& values) {
    return on_thread<ExecuteResult>([&](sqlite3* db) -> Result<ExecuteResult> {
        Statement statement;
        if (auto ok = prepare_one(db, query, values, statement); !ok) return ok.error();
        auto before = sqlite3_total_changes64(db);
        StatementClock clock(db, m_limits.max_statement_time);
        int rc;
        while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) return clock.failure();
        return ExecuteResult{sqlite3_total_changes64(db) - before, sqlite3_last_insert_rowid(db)};
    });
}

Result<std::string> Connection::select(const std::string& query, const Json& values) {
    return on_thread<std::string>([&](sqlite3* db) -> Result<std::string> {
        Statement statement;
        if (auto ok = prepare_one(db, query, values, statement); !ok) return ok.error();
        int columns = sqlite3_column_count(statement.stmt);
        // Each column's `"name":`, written once. A name given twice keeps its first place and its
        // last value when the page parses the row, as with a Json object.
        std::vector<std::string> keys(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            auto& key = keys[static_cast<std::size_t>(c)];
            if (c > 0) key += ',';
            append_json_string(key, sqlite3_column_name(statement.stmt, c));
            key += ':';
        }
        // Everything but the closing bracket has to fit in this; nothing partial is answered.
        const std::size_t room = m_limits.max_answer_bytes - 1;
        StatementClock clock(db, m_limits.max_statement_time);
        std::string rows = "[";
        int rc;
        while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW) {
            if (rows.size() > 1) rows += ',';
            rows += '{';
            for (int c = 0; c < columns; ++c) {
                rows += keys[static_cast<std::size_t>(c)];
                if (!append_column(rows, statement.stmt, c, room)) return answer_too_large(m_limits.max_answer_bytes);
            }
            rows += '}';
            if (rows.size() > room) return answer_too_large(m_limits.max_answer_bytes);
        }
        if (rc != SQLITE_DONE) return clock.failure();
        rows += ']';
        if (rows.size() > m_limits.max_answer_bytes) return answer_too_large(m_limits.max_answer_bytes);
        return rows;
    });
}

}  // namespace vl::shell::sql
