#pragma once
// One open database on a thread of its own. Statements from the page run here, guarded so that
// they can touch only this database: no ATTACH of a file, no DETACH, no VACUUM INTO, no
// extensions, no moving of SQLite's temporary files.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "shell/sql/migration.h"

struct sqlite3;

namespace vl::shell::sql {

struct ExecuteResult {
    std::int64_t rows_affected = 0;
    std::int64_t last_insert_id = 0;
};

class Connection {
public:
    // Opens (creating when missing) the file and applies the migrations not yet recorded.
    static Result<std::unique_ptr<Connection>> open(const std::filesystem::path& file,
                                                    const std::vector<Migration>& migrations);
    ~Connection();  // closes the database and ends the thread
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // One statement with `?` parameters bound from JSON text, integers, reals, booleans and null.
    Result<ExecuteResult> execute(const std::string& query, const Json& values);
    // The rows as JSON text: an array of objects keyed by column name.
    Result<std::string> select(const std::string& query, const Json& values);

private:
    Connection() = default;
    template <class T>
    Result<T> on_thread(std::function<Result<T>(sqlite3*)> work);
    void loop();

    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace vl::shell::sql
