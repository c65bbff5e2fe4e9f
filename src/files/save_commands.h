#pragma once
// save_text_file and save_bytes_file: content from the page written where the user chooses in
// the save dialog. Every check happens before the dialog opens. Both run as tasks.

#include <cstddef>

#include "base/command.h"

namespace vl::files {

// The largest text the import dialog reads back (50 MiB), so every saved export can be imported.
inline constexpr std::size_t MAX_TEXT_BYTES = 52'428'800;
inline constexpr std::size_t MAX_BASE64_BYTES = 83'886'087;
inline constexpr std::size_t MAX_DECODED_BYTES = 62'914'560;

void save_text_file(const Call& call);
void save_bytes_file(const Call& call);

}  // namespace vl::files
