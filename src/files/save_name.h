#pragma once

#include <string>
#include <string_view>

namespace vl::files {

// The suggested name as the save dialog shows it: only ASCII letters, digits, '.', '_' and '-'
// kept, leading full stops removed, at most 100 characters, "file.txt" when nothing is left.
std::string sanitize_file_name(std::string_view suggested);

}  // namespace vl::files
