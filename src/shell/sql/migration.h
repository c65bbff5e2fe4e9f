#pragma once

#include <cstdint>
#include <string>

namespace vl::shell::sql {

// A forward migration of one database, applied once and recorded with a checksum of its text.
struct Migration {
    std::int64_t version;
    std::string description;
    std::string sql;
};

}  // namespace vl::shell::sql
