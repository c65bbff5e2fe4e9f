/*
 * Recognizes a deep link on the command line and registers the program as the user's handler for a
 * scheme. Registration writes a desktop entry, then edits the text of mimeapps.list so that its
 * default section names that entry. The editing works on text alone and yields nothing when no
 * change is needed; both files are replaced through a temporary file and a rename.
 */
#include "shell/deep_links.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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
    // A scheme starts with a letter and goes on with letters, digits, "+", "-" or "."; collecting
    // it in lower case makes the match below ignore the case of the link.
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
    // The second pass runs over the finished argument, so a double quote in the path ends up with
    // two backslashes before it, and a single backslash becomes four.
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
    // A relative or empty XDG_CONFIG_HOME is passed over, as the XDG specification wants an
    // absolute path there.
    if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir && *dir == '/') return dir;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".config";
}

bool write_whole(const std::filesystem::path& path, const std::string& text) {
    // The temporary file lies beside its target so that the rename stays within one file system
    // and replaces the target in one step.
    auto temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // A failed open or write leaves the stream in a failed state, so this one check catches
        // both before the rename can put a partial file in place.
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

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

// The whole file, an empty text when there is none, or nothing when it exists but cannot be read.
std::optional<std::string> read_if_any(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only ENOENT counts as no file. Another error, such as a missing permission, must not look
    // like an empty list, or the caller would overwrite it.
    if (fd < 0) return errno == ENOENT ? std::optional(std::string()) : std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;) {
        auto n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace

std::optional<std::string> with_default_handler(std::string_view list, std::string_view key, std::string_view handler) {
    // Lines keep their own endings; a file written with CRLF gets our line with CRLF too.
    std::vector<std::string_view> lines;
    // Each line keeps its newline, so joining the pieces gives back the text byte for byte; a last
    // line without one is taken as it is.
    for (std::size_t at = 0; at < list.size();) {
        auto end = list.find('\n', at);
        end = end == std::string_view::npos ? list.size() : end + 1;
        lines.push_back(list.substr(at, end - at));
        at = end;
    }
    std::optional<std::size_t> header, existing;
    bool in_defaults = false;
    // The search stops at the first line with the key inside a default section, even when that
    // section occurs more than once. Meanwhile the first such header is remembered as the place
    // for a new line.
    for (std::size_t i = 0; i < lines.size() && !existing; ++i) {
        auto line = trimmed(lines[i]);
        if (line.starts_with('[')) {
            in_defaults = line == "[Default Applications]";
            if (in_defaults && !header) header = i;
            continue;
        }
        auto equals = line.find('=');
        if (in_defaults && equals != std::string_view::npos && trimmed(line.substr(0, equals)) == key) existing = i;
    }
    if (existing) {
        auto line = trimmed(lines[*existing]);
        auto value = trimmed(line.substr(line.find('=') + 1));
        // One trailing semicolon makes no difference, but a value naming several handlers, such as
        // "a.desktop;b.desktop", does not count as equal and is replaced whole.
        if (value == handler || value == std::string(handler) + ";") return std::nullopt;
    }

    auto ending = [&](std::size_t i) { return lines[i].ends_with("\r\n") ? "\r\n" : "\n"; };
    std::string ours = std::string(key) + "=" + std::string(handler);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (existing && i == *existing) {
            text += ours + ending(i);
            continue;
        }
        text += lines[i];
        if (i + 1 == lines.size() && !lines[i].ends_with('\n')) text += '\n';
        if (!existing && header && i == *header) text += ours + ending(i);
    }
    // Without the section, one is added at the end, with the line ending of the first line; an
    // empty list yields just these two lines.
    if (!header) {
        std::string end = !lines.empty() && lines.front().ends_with("\r\n") ? "\r\n" : "\n";
        text += "[Default Applications]" + end + ours + end;
    }
    return text;
}

Result<Unit> register_scheme(std::string_view identifier, std::string_view product_name,
                             const std::filesystem::path& executable, std::string_view scheme) {
    auto data = app_data_dir(identifier);
    if (!data) return fail("no data folder");
    auto applications = data->parent_path() / "applications";
    std::error_code ec;
    std::filesystem::create_directories(applications, ec);
    auto file_name = handler_file_name(identifier, scheme);
    // The entry is written before the list is touched, so a failure here leaves the user's
    // defaults as they were.
    if (!write_whole(applications / file_name, desktop_entry_text(product_name, executable, scheme))) {
        return fail("cannot write " + file_name);
    }

    // Make it the default handler, keeping every other line of mimeapps.list as it is. A list that
    // exists but cannot be read is never replaced: the user's other defaults are in it.
    auto config = config_home();
    std::filesystem::create_directories(config, ec);
    auto list_path = config / "mimeapps.list";
    auto list = read_if_any(list_path);
    if (!list) return fail("cannot read mimeapps.list");
    auto changed = with_default_handler(*list, "x-scheme-handler/" + std::string(scheme), file_name);
    if (changed && !write_whole(list_path, *changed)) return fail("cannot write mimeapps.list");
    return Unit{};
}

}  // namespace vl::shell
