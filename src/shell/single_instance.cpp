#include "shell/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/json.h"
#include "base/paths.h"

namespace vl::shell {
namespace {

constexpr std::size_t MAX_MESSAGE = 1 << 20;
constexpr int HAND_OVER_WAIT_MS = 10'000;
constexpr int READ_WAIT_MS = 2'000;

bool peer_is_same_user(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const auto& text = path.native();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Waits until `fd` is readable or `deadline_ms` passes; answers false on time-out.
bool wait_readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    do rc = ::poll(&p, 1, timeout_ms);
    while (rc < 0 && errno == EINTR);
    return rc > 0;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> read_line(int fd, int timeout_ms) {
    std::string text;
    char buffer[4096];
    for (;;) {
        if (!wait_readable(fd, timeout_ms)) return std::nullopt;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        text.append(buffer, static_cast<std::size_t>(n));
        if (auto end = text.find('\n'); end != std::string::npos) return text.substr(0, end);
        if (text.size() > MAX_MESSAGE) return std::nullopt;
    }
}

}  // namespace

std::string encode_hand_over(const HandOver& message) {
    Json value = {{"cwd", message.working_directory}, {"args", message.args}};
    return dump_json(value) + "\n";
}

std::optional<HandOver> decode_hand_over(std::string_view text) {
    auto value = Json::parse(text, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    auto cwd = value.find("cwd");
    auto args = value.find("args");
    if (cwd == value.end() || !cwd->is_string() || args == value.end() || !args->is_array()) return std::nullopt;
    HandOver message{cwd->get<std::string>(), {}};
    for (const auto& arg : *args) {
        if (!arg.is_string()) return std::nullopt;
        message.args.push_back(arg.get<std::string>());
    }
    return message;
}

SingleInstance::SingleInstance(std::filesystem::path socket_path) : m_path(std::move(socket_path)) {}

SingleInstance::~SingleInstance() {
    if (m_watch) g_source_remove(m_watch);
    if (m_listen_fd >= 0) {
        ::close(m_listen_fd);
        ::unlink(m_path.c_str());
    }
}

std::optional<std::filesystem::path> SingleInstance::default_socket_path(std::string_view identifier) {
    std::filesystem::path dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        dir = runtime;
    } else {
        dir = std::filesystem::path("/tmp") / ("velloran-" + std::to_string(::getuid()));
        if (!ensure_private_dir(dir)) return std::nullopt;
        struct stat info {};
        if (::lstat(dir.c_str(), &info) != 0 || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
            return std::nullopt;
        }
    }
    return dir / (std::string(identifier) + ".instance");
}

SingleInstance::Outcome SingleInstance::claim_or_hand_over(const HandOver& message) {
    sockaddr_un address;
    if (!fill_address(m_path, address)) return Outcome::Failed;

    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return Outcome::Failed;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // Someone is listening. Hand over only to our own user's program.
            bool taken = peer_is_same_user(fd) && write_all(fd, encode_hand_over(message)) &&
                         read_line(fd, HAND_OVER_WAIT_MS).value_or("") == "ok";
            ::close(fd);
            (void)taken;  // Waited long enough either way; the second launch ends here.
            return Outcome::HandedOver;
        }
        ::close(fd);

        // Nobody answers: a stale socket file of a program that ended is removed.
        if (errno == ECONNREFUSED) ::unlink(m_path.c_str());

        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Outcome::Failed;
        mode_t old_mask = ::umask(077);
        int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::umask(old_mask);
        if (bound == 0 && ::listen(fd, 8) == 0) {
            m_listen_fd = fd;
            return Outcome::Primary;
        }
        ::close(fd);
        // Another launch claimed it between our two steps: try to hand over to it.
    }
    return Outcome::Failed;
}

void SingleInstance::listen(std::function<void(HandOver)> on_message) {
    if (m_listen_fd < 0) return;
    m_on_message = std::move(on_message);
    m_watch = g_unix_fd_add(
        m_listen_fd, G_IO_IN,
        [](int listen_fd, GIOCondition, gpointer data) -> gboolean {
            auto* self = static_cast<SingleInstance*>(data);
            int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return G_SOURCE_CONTINUE;
            if (peer_is_same_user(fd)) {
                if (auto line = read_line(fd, READ_WAIT_MS)) {
                    if (auto message = decode_hand_over(*line)) {
                        write_all(fd, "ok\n");
                        self->m_on_message(std::move(*message));
                    }
                }
            }
            ::close(fd);
            return G_SOURCE_CONTINUE;
        },
        this);
}

}  // namespace vl::shell
