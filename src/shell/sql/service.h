#pragma once
// The SQL service the page calls: "sql.load", "sql.execute" and "sql.select". Only databases
// registered here with their migrations can be loaded, each a file in the program's data folder,
// so no name from the page can open a file elsewhere.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/command.h"
#include "shell/sql/connection.h"

namespace vl::shell::sql {

class SqlService {
public:
    // `data_dir` is created (mode 0700) when a database is first loaded.
    explicit SqlService(std::filesystem::path data_dir, Limits limits = {});

    // Registers a database by its address, "sqlite:<file name>", with its migrations.
    void add_migrations(std::string db, std::vector<local_db::Migration> migrations);

    // Opens the database once per run (applying its migrations) and answers its identifier.
    Result<std::string> load(const std::string& db);
    Result<ExecuteResult> execute(const std::string& db, const std::string& query, const Json& values);
    Result<std::string> select(const std::string& db, const std::string& query, const Json& values);

    // Closes every open database (at exit and before a restart).
    void close_all();

    // The page's operations, for Shell::add_operation.
    std::vector<CommandSpec> operations();

private:
    Result<std::shared_ptr<Connection>> connection(const std::string& db);

    std::filesystem::path m_data_dir;
    Limits m_limits;
    std::mutex m_mutex;
    std::map<std::string, std::vector<local_db::Migration>> m_migrations;
    std::map<std::string, std::shared_ptr<Connection>> m_open;
};

}  // namespace vl::shell::sql
