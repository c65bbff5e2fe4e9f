/*
 * Lets the first launch of a program claim a Unix socket and later launches hand it their working
 * directory and arguments. claim_or_hand_over either connects and sends one JSON line, or binds
 * the socket and becomes the primary; listen only does anything after such a claim. A reader
 * thread then accepts clients one at a time, answers "ok" and queues each message for the GLib
 * main loop, where the callback runs. The listening socket, the stop eventfd and the shared
 * callback live until the destructor, which stops the thread before closing them.
 */
#include "shell/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <glib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/json.h"
#include "base/paths.h"

namespace vl::shell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t MAX_MESSAGE = 1 << 20;
// Limits only the wait for the reply; the clock starts once the message has been written.
constexpr std::chrono::milliseconds HAND_OVER_WAIT{10'000};

// The kernel supplies these credentials, so nothing the peer sends can alter them. Both ends use
// this check, before any message is sent or read.
bool peer_is_same_user(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const auto& text = path.native();
    // The terminating zero has to fit too: with the 108-byte sun_path of Linux, a path of 107
    // bytes passes and one of 108 is refused.
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Waits until `fd` is readable, `deadline` passes or `stop_fd` (when not -1) is signalled;
// answers true only in the first case.
bool wait_readable(int fd, Clock::time_point deadline, int stop_fd) {
    for (;;) {
        // Rounded up, so a remaining 0.4 ms polls for 1 ms instead of counting as expired.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        // poll ignores a negative descriptor and leaves its revents at 0, so a stop_fd of -1 never
        // ends the wait.
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        int rc = ::poll(p, 2, static_cast<int>(std::min<long long>(left, INT32_MAX)));
        if (rc < 0 && errno == EINTR) continue;
        // The stop signal wins even when data is waiting as well.
        return rc > 0 && !p[1].revents && p[0].revents;
    }
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a peer that has gone away into an error return; otherwise SIGPIPE
        // could end the process. A short send just loops with the rest.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// One line, which has to arrive whole before `deadline`, however it is cut.
std::optional<std::string> read_line(int fd, Clock::time_point deadline, int stop_fd = -1) {
    std::string text;
    char buffer[4096];
    for (;;) {
        if (!wait_readable(fd, deadline, stop_fd)) return std::nullopt;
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
    // read_line stops at the first newline, so this one marks the end and the JSON before it must
    // contain no raw newline.
    return dump_json(value) + "\n";
}

std::optional<HandOver> decode_hand_over(std::string_view text) {
    // With exceptions off, malformed text gives a discarded value, which the is_object test below
    // rejects.
    auto value = Json::parse(text, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    auto cwd = value.find("cwd");
    auto args = value.find("args");
    if (cwd == value.end() || !cwd->is_string() || args == value.end() || !args->is_array()) return std::nullopt;
    HandOver message{cwd->get<std::string>(), {}};
    for (const auto& arg : *args) {
        // One argument that is not a string rejects the whole message, so the callback never gets
        // a partial list.
        if (!arg.is_string()) return std::nullopt;
        message.args.push_back(arg.get<std::string>());
    }
    return message;
}

SingleInstance::SingleInstance(std::filesystem::path socket_path, std::chrono::milliseconds read_limit)
    : m_path(std::move(socket_path)), m_read_limit(read_limit) {}

SingleInstance::~SingleInstance() {
    if (m_reader.joinable()) {
        // The eventfd is never read, so it stays readable and wakes the reader both in serve's
        // poll and in the middle of read_line.
        std::uint64_t one = 1;
        (void)!::write(m_stop_fd, &one, sizeof one);
        // Deliveries may still be queued on the main loop after the join. They share the callback
        // object, so emptying it makes them do nothing. That happens without a lock, so destroy
        // this object on the main loop's thread.
        m_reader.join();
        *m_on_message = nullptr;
    }
    if (m_stop_fd >= 0) ::close(m_stop_fd);
    // Only the primary holds this descriptor, so a launch that handed over leaves the running
    // program's socket file in place.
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
        // lstat looks at the entry itself, not at a link's target. The directory must be ours and
        // closed to others: mode 0700 passes, while 0750 leaves 050 after the mask and is refused.
        if (::lstat(dir.c_str(), &info) != 0 || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
            return std::nullopt;
        }
    }
    return dir / (std::string(identifier) + ".instance");
}

SingleInstance::Outcome SingleInstance::claim_or_hand_over(const HandOver& message) {
    sockaddr_un address;
    if (!fill_address(m_path, address)) return Outcome::Failed;

    // Each round first tries to connect, then to bind. Losing the bind to another launch leads to
    // the next round, where connecting should reach the winner; three rounds bound the loop.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return Outcome::Failed;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // Someone is listening. Hand over only to our own user's program.
            bool taken = peer_is_same_user(fd) && write_all(fd, encode_hand_over(message)) &&
                         read_line(fd, Clock::now() + HAND_OVER_WAIT).value_or("") == "ok";
            ::close(fd);
            (void)taken;  // Waited long enough either way; the second launch ends here.
            return Outcome::HandedOver;
        }
        ::close(fd);

        // Nobody answers: a stale socket file of a program that ended is removed.
        if (errno == ECONNREFUSED) ::unlink(m_path.c_str());

        // Non-blocking, so that accept4 in serve returns at once if a client vanishes between poll
        // and accept.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Outcome::Failed;
        // The socket file gets its permissions at bind, so the mask must be set before it. The
        // mask belongs to the whole process, hence the immediate restore.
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
    // Does nothing without a successful claim or when the reader already runs.
    if (m_listen_fd < 0 || m_reader.joinable()) return;
    m_stop_fd = ::eventfd(0, EFD_CLOEXEC);
    if (m_stop_fd < 0) return;
    m_on_message = std::make_shared<std::function<void(HandOver)>>(std::move(on_message));
    m_reader = std::thread([this] {
        pthread_setname_np(pthread_self(), "vl-instance");
        serve();
    });
}

void SingleInstance::serve() {
    struct Delivery {
        std::shared_ptr<std::function<void(HandOver)>> on_message;
        HandOver message;
    };
    // Clients are served in turn, so a silent one holds up the next for at most m_read_limit.
    for (;;) {
        pollfd p[2] = {{m_listen_fd, POLLIN, 0}, {m_stop_fd, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (peer_is_same_user(fd)) {
            if (auto line = read_line(fd, Clock::now() + m_read_limit, m_stop_fd)) {
                if (auto message = decode_hand_over(*line)) {
                    // Confirms that the message was understood, not that the callback has run; the
                    // sender can exit without waiting for the main loop.
                    write_all(fd, "ok\n");
                    // The callback must run on the main loop, not on this thread. The destroy
                    // notifier frees the Delivery once the source is removed, whether or not the
                    // callback was still set.
                    g_idle_add_full(
                        G_PRIORITY_DEFAULT,
                        [](gpointer data) -> gboolean {
                            auto* delivery = static_cast<Delivery*>(data);
                            if (*delivery->on_message) (*delivery->on_message)(std::move(delivery->message));
                            return G_SOURCE_REMOVE;
                        },
                        new Delivery{m_on_message, std::move(*message)},
                        [](gpointer data) { delete static_cast<Delivery*>(data); });
                }
            }
        }
        ::close(fd);
    }
}

}  // namespace vl::shell
