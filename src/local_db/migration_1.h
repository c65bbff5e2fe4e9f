#pragma once
// The local database "velloran.db": its one migration, registered with the SQL service at
// start-up. The interface reads and writes the tables; the host runs nothing of its own on them.

#include <string_view>
#include <vector>

#include "local_db/migration.h"

namespace vl::local_db {

inline constexpr std::string_view DATABASE = "sqlite:velloran.db";

// Never edit the text of an applied migration: a changed text makes every load fail.
std::vector<Migration> migrations();

}  // namespace vl::local_db
