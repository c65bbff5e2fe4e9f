#pragma once

#include <cstdint>
#include <string>

namespace vl::local_db {

// A forward migration of one local database, applied once by the SQL service and recorded with
// a checksum of its text.
struct Migration {
    std::int64_t version;
    std::string description;
    std::string sql;
};

}  // namespace vl::local_db
