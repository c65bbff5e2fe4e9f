/*
 * Unpacks a gzip-compressed tar archive into an existing folder. The main loop reads one 512-byte
 * header at a time, lets entries with long names or pax records change the entry after them, and
 * then makes a file, folder or symbolic link relative to an open descriptor of its parent folder.
 * Link targets are judged after the loop, when the whole tree is there to walk through. A failure
 * returns at once and leaves what was already unpacked, so clearing the folder is up to the
 * caller.
 */
#include "updater/archive.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "base/format.h"

namespace vl::updater {
namespace {

constexpr std::size_t BLOCK = 512;
using Block = std::array<unsigned char, BLOCK>;

// Owns one file descriptor and closes it at the end of its life; -1 stands for none.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        // The swap hands the old descriptor to the other object, whose destructor closes it.
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

class GzReader {
public:
    explicit GzReader(const std::filesystem::path& path) : m_file(gzopen(path.c_str(), "rb")) {}
    ~GzReader() {
        if (m_file) gzclose(m_file);
    }
    bool is_open() const { return m_file != nullptr; }
    // Exactly `size` bytes, or false.
    bool read(void* out, std::size_t size) {
        auto* at = static_cast<char*>(out);
        while (size > 0) {
            // gzread takes an unsigned length and returns an int, so a large read goes in pieces
            // of at most 1 MiB.
            int got = gzread(m_file, at, static_cast<unsigned>(std::min<std::size_t>(size, 1 << 20)));
            // The end of the file gives 0, so a truncated archive fails here just like a read
            // error.
            if (got <= 0) return false;
            at += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    gzFile m_file;
};

// A text that fills its field has no closing zero byte, such as a name of exactly 100 characters,
// so the length is bounded by the field.
std::string field(const Block& block, std::size_t at, std::size_t size) {
    const char* start = reinterpret_cast<const char*>(block.data()) + at;
    return std::string(start, strnlen(start, size));
}

// Reads a number field: leading spaces, octal digits, then only spaces or zero bytes. "0000644"
// gives 6*64 + 4*8 + 4 = 420; a field with no digits or with other bytes gives null. The widest
// field read here has 12 digits of 3 bits, so the value cannot overflow.
std::optional<std::uint64_t> octal(const Block& block, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    std::size_t i = at, end = at + size;
    while (i < end && block[i] == ' ') ++i;
    bool any = false;
    for (; i < end && block[i] >= '0' && block[i] <= '7'; ++i, any = true) value = value * 8 + (block[i] - '0');
    for (; i < end; ++i)
        if (block[i] != ' ' && block[i] != '\0') return std::nullopt;
    return any ? std::optional(value) : std::nullopt;
}

bool checksum_ok(const Block& block) {
    auto stored = octal(block, 148, 8);
    if (!stored) return false;
    std::uint64_t sum = 0;
    // The sum was made before its own field was filled in, so those eight bytes count as spaces.
    for (std::size_t i = 0; i < BLOCK; ++i) sum += (i >= 148 && i < 156) ? ' ' : block[i];
    return sum == *stored;
}

// The components of an entry's name; null for a name that is absolute or climbs out.
std::optional<std::vector<std::string>> components(std::string_view name) {
    if (name.starts_with('/')) return std::nullopt;
    // "./bin//tool" gives bin and tool, and "./" gives an empty list. A ".." is refused wherever
    // it stands, even in "a/../b", which would stay inside.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        auto part = name.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

// Opens the folder of `parts` (all but the last) under `root`, creating folders, never following
// a link.
Result<Fd> open_parent(int root, const std::vector<std::string>& parts) {
    // Works on a duplicate, so that stepping down and closing each folder on the way leaves the
    // caller's root open.
    Fd dir(::dup(root));
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        ::mkdirat(dir.get(), parts[i].c_str(), 0755);
        // The result of mkdirat is not looked at, since the folder often exists already. This open
        // decides: with O_NOFOLLOW and O_DIRECTORY it fails on a link or a file of that name, so
        // an earlier link entry cannot redirect a later one.
        Fd next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return fail(format("The update's archive has an entry under {}, which is not a folder", parts[i]));
        dir = std::move(next);
    }
    return dir;
}

// Pax records "length key=value\n".
std::map<std::string, std::string> pax_records(std::string_view data) {
    std::map<std::string, std::string> records;
    while (!data.empty()) {
        auto space = data.find(' ');
        if (space == std::string_view::npos) break;
        std::size_t length = 0;
        for (char c : data.substr(0, space)) length = length * 10 + static_cast<std::size_t>(c - '0');
        // The length covers the whole record, with its own digits, the space and the newline: "12
        // path=abc\n" is 3 + 8 + 1 = 12 bytes. A length too small for that would make the
        // subtraction below wrap around, and one past the end would read too far, so reading stops
        // and keeps the records found so far.
        if (length <= space + 1 || length > data.size()) break;
        auto record = data.substr(space + 1, length - space - 2);
        auto equals = record.find('=');
        if (equals != std::string_view::npos) records[std::string(record.substr(0, equals))] = std::string(record.substr(equals + 1));
        data.remove_prefix(length);
    }
    return records;
}

// Follows `target` from the folder of the link at `link`, through any links inside `root`, and
// answers whether it stays inside.
bool stays_inside(const std::filesystem::path& root, std::vector<std::string> link, const std::string& target) {
    link.pop_back();
    std::vector<std::string> at = link;
    std::vector<std::string> todo;
    if (target.starts_with('/')) return false;
    auto push_target = [&todo](const std::string& text) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= text.size()) {
            auto end = text.find('/', start);
            if (end == std::string::npos) end = text.size();
            parts.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        // A link's target goes in front of the names left over, as it has to be resolved before
        // them.
        todo.insert(todo.begin(), parts.begin(), parts.end());
    };
    push_target(target);
    for (int hops = 0; !todo.empty();) {
        auto part = todo.front();
        todo.erase(todo.begin());
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Climbing above the root ends the walk: for a link a/b to "../../x", `at` goes from
            // [a] to empty, and the second ".." is refused.
            if (at.empty()) return false;
            at.pop_back();
            continue;
        }
        at.push_back(part);
        std::filesystem::path here = root;
        for (const auto& p : at) here /= p;
        std::error_code ec;
        // A plain file, a folder or a name that does not exist needs no resolving, so a link to
        // nothing is accepted as long as its path stays inside.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(here, ec))) continue;
        // Links that lead to each other would never finish, so the walk gives up after 40.
        if (++hops > 40) return false;
        auto next = std::filesystem::read_symlink(here, ec);
        if (ec || next.is_absolute()) return false;
        // A target is relative to the folder that holds the link, so the link's own name is taken
        // off first.
        at.pop_back();
        push_target(next.string());
    }
    return true;
}

}  // namespace

Result<Unit> unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& folder) {
    GzReader in(archive);
    if (!in.is_open()) return fail("The update's archive could not be opened");
    Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) return fail("The folder for the update could not be opened");

    const Error broken = fail("The update's archive is damaged");
    std::optional<std::string> long_name, long_link;
    std::vector<std::pair<std::vector<std::string>, std::string>> links;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        Block block;
        if (!in.read(block.data(), BLOCK)) return broken;
        // A zero block marks the end of the archive. It has to be tested before the checksum,
        // which it would fail for having no digits.
        if (std::all_of(block.begin(), block.end(), [](unsigned char b) { return b == 0; })) break;
        if (!checksum_ok(block)) return broken;
        auto size = octal(block, 124, 12);
        if (!size) return broken;
        char type = static_cast<char>(block[156]);
        std::string name = field(block, 0, 100);
        if (field(block, 257, 5) == "ustar") {
            auto prefix = field(block, 345, 155);
            // The ustar format splits a path too long for the name field and keeps its front part
            // in the prefix.
            if (!prefix.empty()) name = prefix + "/" + name;
        }
        std::string link_name = field(block, 157, 100);
        auto mode = octal(block, 100, 8).value_or(0644);
        // Data fills whole blocks: 700 bytes take (700 + 511) / 512 = 2 blocks, 1024 bytes, and 0
        // stays 0.
        std::uint64_t padded = (*size + BLOCK - 1) / BLOCK * BLOCK;

        // Entries that describe the next one.
        if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
            // The data is held in memory, so the size named by the header is bounded before
            // anything is allocated.
            if (*size > (1 << 20)) return broken;
            std::string data(padded, '\0');
            if (!in.read(data.data(), padded)) return broken;
            data.resize(*size);
            if (type == 'L') long_name = std::string(data.c_str());
            if (type == 'K') long_link = std::string(data.c_str());
            // Only the path and the link target are used from pax records; those of type 'g' are
            // read past and dropped.
            if (type == 'x') {
                auto records = pax_records(data);
                if (records.count("path")) long_name = records["path"];
                if (records.count("linkpath")) long_link = records["linkpath"];
            }
            continue;
        }
        // The exchange clears the stored name, so it applies to one entry and not to those after
        // it.
        if (long_name) name = *std::exchange(long_name, std::nullopt);
        if (long_link) link_name = *std::exchange(long_link, std::nullopt);

        auto parts = components(name);
        if (!parts) return fail(format("The update's archive has an entry outside its folder: {}", name));
        if (parts->empty()) {
            // An empty list means the target folder itself, which already exists; only a folder
            // entry may name it.
            if (type != '5') return broken;
            continue;
        }
        auto parent = VL_TRY(open_parent(root.get(), *parts));
        const char* leaf = parts->back().c_str();
        switch (type) {
            case '0':
            case '\0':
            case '7': {
                // O_EXCL refuses a name that already exists, including a link, so no entry writes
                // over or through an earlier one. The mask 0755 drops write permission for group
                // and others and the set-user-ID bit: 04775 becomes 0755.
                Fd out(::openat(parent.get(), leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                static_cast<mode_t>(mode & 0755)));
                if (!out) return fail(format("The update's file {} could not be written: {}", name, std::strerror(errno)));
                for (std::uint64_t left = *size; left > 0;) {
                    auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
                    if (!in.read(buffer.data(), piece)) return broken;
                    // write may take fewer bytes than it was given, so the rest is offered again.
                    for (std::size_t done = 0; done < piece;) {
                        auto wrote = ::write(out.get(), buffer.data() + done, piece - done);
                        if (wrote < 0) return fail(format("The update's file {} could not be written: {}", name, std::strerror(errno)));
                        done += static_cast<std::size_t>(wrote);
                    }
                    left -= piece;
                }
                // The mode given at creation was narrowed by the umask; this sets it exactly.
                if (::fchmod(out.get(), static_cast<mode_t>(mode & 0755)) != 0) return broken;
                std::size_t pad = static_cast<std::size_t>(padded - *size);
                // The padding has to be read as well, or the next header would start in the wrong
                // place.
                if (pad > 0 && !in.read(buffer.data(), pad)) return broken;
                break;
            }
            case '5': {
                if (::mkdirat(parent.get(), leaf, 0755) != 0 && errno != EEXIST) return broken;
                struct stat st;
                // EEXIST is also the answer for a file or a link of that name, so what is there is
                // checked without following it.
                if (::fstatat(parent.get(), leaf, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
                    return fail(format("The update's archive has a folder {} that is not one", name));
                break;
            }
            case '2':
                if (link_name.empty() || link_name.starts_with('/'))
                    return fail(format("The update's archive has a link that points outside its folder: {}", name));
                if (::symlinkat(link_name.c_str(), parent.get(), leaf) != 0)
                    return fail(format("The update's link {} could not be made: {}", name, std::strerror(errno)));
                // Whether a relative target stays inside depends on links that may come later, so
                // it is kept for the check after the loop.
                links.emplace_back(*parts, link_name);
                break;
            default:
                // Hard links and device entries end here too.
                return fail(format("The update's archive has an entry that is neither a file, a folder nor a link: {}", name));
        }
        // Data was read only for files. A folder or link that claims some would leave it to be
        // taken for the next header.
        if (type != '0' && type != '\0' && type != '7' && padded > 0) return broken;
    }
    // Links are checked on the whole tree, so one link cannot lead another out.
    for (const auto& [parts, target] : links) {
        if (!stays_inside(folder, parts, target)) {
            std::string name;
            for (const auto& p : parts) name += (name.empty() ? "" : "/") + p;
            return fail(format("The update's archive has a link that points outside its folder: {}", name));
        }
    }
    return Unit{};
}

}  // namespace vl::updater
