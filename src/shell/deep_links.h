#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vl::shell {

// A launch carries a link only as its single argument after the program path, and only a URL
// of one of our schemes. Anything else is not a link and is ignored.
std::optional<std::string> link_from_args(std::span<const std::string> args, std::span<const std::string_view> schemes);

// Desktop entry that makes the program the handler of `scheme` links for this user.
std::string desktop_entry_text(std::string_view product_name, const std::filesystem::path& executable,
                               std::string_view scheme);

// `list` (the text of a mimeapps.list) with `key=handler` in its [Default Applications] section,
// in place of the key's line there or as a new one; nothing when the list already says so.
std::optional<std::string> with_default_handler(std::string_view list, std::string_view key, std::string_view handler);

// Writes the entry under $XDG_DATA_HOME/applications and makes it the default handler in
// $XDG_CONFIG_HOME/mimeapps.list when it does not say so already. Fails, changing nothing in the
// list, when the list exists but cannot be read.
Result<Unit> register_scheme(std::string_view identifier, std::string_view product_name,
                             const std::filesystem::path& executable, std::string_view scheme);

}  // namespace vl::shell
