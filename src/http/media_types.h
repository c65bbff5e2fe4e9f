#pragma once

#include <string>
#include <string_view>

namespace vl::http {

inline constexpr std::string_view DEFAULT_MEDIA_TYPE = "application/octet-stream";

// The media type for a file name by its extension (the text after the last "." of the last
// path component; ".name" and ".." have none), case-insensitive; the default when unknown.
std::string guess_media_type(std::string_view file_name);

// type "/" subtype *( ";" parameter ), by the grammar of RFC 9110 section 8.3.1.
bool is_valid_media_type(std::string_view text);

}  // namespace vl::http
