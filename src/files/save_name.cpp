/*
 * Reduces a suggested file name to a short ASCII one, byte by byte, so a non-ASCII character loses
 * all its bytes.
 */
#include "files/save_name.h"

namespace vl::files {

std::string sanitize_file_name(std::string_view suggested) {
    std::string kept;
    for (char c : suggested) {
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
        if (allowed) kept.push_back(c);
    }
    // Done after the filtering, which can bring full stops to the front: ". .x" becomes "..x" and
    // then "x". A name of full stops alone is emptied.
    kept.erase(0, kept.find_first_not_of('.'));
    if (kept.empty()) return "file.txt";
    return kept.substr(0, 100);
}

}  // namespace vl::files
