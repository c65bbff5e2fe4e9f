#include "files/approved_files.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace vl::files {

std::vector<std::string> parse_approved_list(std::string_view text) {
    // The JSON reader would skip a byte-order mark; the file format has none.
    if (text.starts_with("\xEF\xBB\xBF")) return {};
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_array()) return {};
    std::vector<std::string> paths;
    paths.reserve(value.size());
    for (const auto& item : value) {
        if (!item.is_string()) return {};
        paths.push_back(item.get<std::string>());
    }
    return paths;
}

std::vector<std::string> load_approved_list(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return {};
    return parse_approved_list(text.str());
}

}  // namespace vl::files
