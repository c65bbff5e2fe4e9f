#pragma once
// What velloran-crash and its test agree on: the contents of each generation of the saved file,
// and the local database the burst of writes goes to.

#include <cstdint>
#include <string>
#include <vector>

#include "local_db/migration.h"

namespace vl::app::crash {

// Generation `g` of the saved file: some hundreds of KB that name their generation, and every
// fourth one empty, so that an empty file is a correct answer only where it was saved.
inline std::string file_generation(std::uint64_t g) {
    if (g % 4 == 3) return {};
    std::string text = "generation " + std::to_string(g) + "\n";
    std::size_t size = 256 * 1024 + (g * 7919) % (1024 * 1024);
    std::uint64_t state = g * 0x9E3779B97F4A7C15ULL + 1;
    while (text.size() < size) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        text.push_back(static_cast<char>('a' + state % 26));
    }
    return text;
}

inline constexpr const char* DATABASE = "sqlite:crash.db";
inline constexpr int ROWS_PER_BATCH = 32;

inline std::vector<local_db::Migration> migrations() {
    return {{1, "rows", "CREATE TABLE rows (id INTEGER PRIMARY KEY, batch INTEGER NOT NULL, body TEXT NOT NULL);"
                        "CREATE INDEX rows_by_batch ON rows (batch);"
                        "CREATE TABLE tally (id INTEGER PRIMARY KEY CHECK (id = 1), batches INTEGER NOT NULL);"
                        "INSERT INTO tally VALUES (1, 0);"}};
}

// The body of row `row` of batch `batch`: tens of KB, so that a batch spans hundreds of pages
// and its commit takes long enough to be cut off in the middle.
inline std::string row_body(std::int64_t batch, int row) {
    return std::string(8192 + static_cast<std::size_t>((batch * 3181 + row * 1777) % 32768), static_cast<char>('a' + (batch + row) % 26));
}

}  // namespace vl::app::crash
