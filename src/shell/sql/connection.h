#pragma once
// One open database on a thread of its own. Statements from the page run here, guarded so that
// they can touch only this database and run only SQLite's own code: no ATTACH of a file, no
// DETACH, no VACUUM INTO, no extensions or tokenizers, no virtual tables, and only pragmas that
// read the schema or check the file. Each statement is bounded in time and in the size of its
// answer, so that one statement can neither hold the thread nor fill the memory.

#include <chrono>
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
#include "local_db/migration.h"

struct sqlite3;

namespace vl::shell::sql {

// The interface's largest answers are pages of 1,000 item rows (a few MB) and the history of a
// workspace (at most 1,000 entries of about 120 KB with saved responses); its statements take
// milliseconds. These bounds stop only what runs away.
inline constexpr std::size_t MAX_ANSWER_BYTES = 512 * 1024 * 1024;
inline constexpr std::chrono::milliseconds MAX_STATEMENT_TIME{30'000};

struct Limits {
    std::size_t max_answer_bytes = MAX_ANSWER_BYTES;       // the JSON text of one select's rows
    std::chrono::milliseconds max_statement_time = MAX_STATEMENT_TIME;  // one statement's run
};

struct ExecuteResult {
    std::int64_t rows_affected = 0;
    std::int64_t last_insert_id = 0;
};

class Connection {
public:
    // Opens (creating when missing) the file and applies the migrations not yet recorded.
    static Result<std::unique_ptr<Connection>> open(const std::filesystem::path& file,
                                                    const std::vector<local_db::Migration>& migrations, Limits limits = {});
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
    Limits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace vl::shell::sql
