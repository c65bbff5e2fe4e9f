#include "shell/deep_links.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/paths.h"

namespace vl::shell {

std::optional<std::string> link_from_args(std::span<const std::string> args, std::span<const std::string_view> schemes) {
    if (args.size() != 2) return std::nullopt;
    const std::string& text = args[1];
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return std::nullopt;
        scheme.push_back(static_cast<char>(std::tolower(c)));
    }
    for (unsigned char c : text) {
        // A URL holds no control characters or blanks; links are handed on as one argument.
        if (c < 0x20 || c == 0x7F || c == ' ') return std::nullopt;
    }
    for (auto known : schemes) {
        if (scheme == known) return scheme + text.substr(colon);
    }
    return std::nullopt;
}

namespace {

// Quoting of an Exec argument in a desktop entry: inside double quotes, ", `, $ and \ take a
// backslash; the entry format then escapes every backslash once more.
std::string quote_exec_argument(const std::string& value) {
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string handler_file_name(std::string_view identifier, std::string_view scheme) {
    return std::string(identifier) + "." + std::string(scheme) + "-handler.desktop";
}

std::filesystem::path config_home() {
    if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir && *dir == '/') return dir;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".config";
}

bool write_whole(const std::filesystem::path& path, const std::string& text) {
    auto temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

}  // namespace

std::string desktop_entry_text(std::string_view product_name, const std::filesystem::path& executable,
                               std::string_view scheme) {
    std::ostringstream out;
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << product_name << "\n"
        << "Exec=" << quote_exec_argument(executable.string()) << " %u\n"
        << "Icon=" << executable.string() << "\n"
        << "NoDisplay=true\n"
        << "Terminal=false\n"
        << "MimeType=x-scheme-handler/" << scheme << ";\n";
    return out.str();
}

Result<Unit> register_scheme(std::string_view identifier, std::string_view product_name,
                             const std::filesystem::path& executable, std::string_view scheme) {
    auto data = app_data_dir(identifier);
    if (!data) return fail("no data folder");
    auto applications = data->parent_path() / "applications";
    std::error_code ec;
    std::filesystem::create_directories(applications, ec);
    auto file_name = handler_file_name(identifier, scheme);
    if (!write_whole(applications / file_name, desktop_entry_text(product_name, executable, scheme))) {
        return fail("cannot write " + file_name);
    }

    // Make it the default handler: keep every other line of mimeapps.list as it is.
    auto config = config_home();
    std::filesystem::create_directories(config, ec);
    auto list_path = config / "mimeapps.list";
    std::string key = "x-scheme-handler/" + std::string(scheme);
    std::ifstream in(list_path);
    std::string line, text;
    bool in_defaults = false, wrote = false, saw_section = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            if (in_defaults && !wrote) text += key + "=" + file_name + "\n", wrote = true;
            in_defaults = line == "[Default Applications]";
            saw_section |= in_defaults;
        } else if (in_defaults && line.starts_with(key + "=")) {
            if (!wrote) text += key + "=" + file_name + "\n", wrote = true;
            continue;
        }
        text += line + "\n";
    }
    if (!wrote) {
        if (!saw_section) text += "[Default Applications]\n";
        text += key + "=" + file_name + "\n";
    }
    if (!write_whole(list_path, text)) return fail("cannot write mimeapps.list");
    return Unit{};
}

}  // namespace vl::shell
