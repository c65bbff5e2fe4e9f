#pragma once
// Reads command arguments from the call's JSON object. The only place that knows the JSON
// library can throw while converting; every failure becomes the host's argument message.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"

namespace vl::args {

// Containers nested deeper than this in a call's arguments are refused when the call is read:
// nothing the page sends needs more than a handful of levels, and every later copy or dump of
// a value recurses once per level.
inline constexpr int MAX_DEPTH = 128;

// The call's argument object from the JSON text the page sent (empty text: no arguments).
// Refuses text that is not JSON, and nesting past MAX_DEPTH before any of it is built.
Result<Json> read_call_args(std::string_view command, std::string_view body);

Result<std::string> text(const Call& call, std::string_view key);
Result<std::vector<std::string>> text_list(const Call& call, std::string_view key);
// The member as it is, for records that have their own strict reader.
Result<Json> value(const Call& call, std::string_view key);

std::string missing_key_message(std::string_view command, std::string_view key);
std::string wrong_type_message(std::string_view command, std::string_view key, std::string_view description);

}  // namespace vl::args
