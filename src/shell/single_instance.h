#pragma once
// One running program per user. The running instance listens on a Unix socket that only this
// user can reach; a second launch sends its working directory and arguments there and exits.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"

namespace vl::shell {

struct HandOver {
    std::string working_directory;
    std::vector<std::string> args;
};

std::string encode_hand_over(const HandOver& message);
std::optional<HandOver> decode_hand_over(std::string_view text);

class SingleInstance {
public:
    enum class Outcome { Primary, HandedOver, Failed };

    // How long a launch may take to send its whole hand-over before the running instance
    // gives up on it.
    static constexpr std::chrono::milliseconds READ_LIMIT{2'000};

    explicit SingleInstance(std::filesystem::path socket_path, std::chrono::milliseconds read_limit = READ_LIMIT);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The socket for `identifier` in $XDG_RUNTIME_DIR (or a private folder in /tmp).
    static std::optional<std::filesystem::path> default_socket_path(std::string_view identifier);

    // Either hands `message` to a running instance (waiting at most 10 seconds for it to be
    // taken) or becomes the running instance.
    Outcome claim_or_hand_over(const HandOver& message);

    // For the running instance: reads hand-overs on a thread of its own, one at a time, and
    // calls `on_message` on the main loop for each. The main loop never waits for a launch.
    void listen(std::function<void(HandOver)> on_message);

private:
    void serve();

    std::filesystem::path m_path;
    std::chrono::milliseconds m_read_limit;
    int m_listen_fd = -1;
    int m_stop_fd = -1;
    std::thread m_reader;
    // Shared with the hand-overs posted to the main loop; emptied (on the main loop) when this
    // instance goes, so that none is delivered after it.
    std::shared_ptr<std::function<void(HandOver)>> m_on_message;
};

}  // namespace vl::shell
