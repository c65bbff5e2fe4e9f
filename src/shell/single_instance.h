#pragma once
// One running program per user. The running instance listens on a Unix socket that only this
// user can reach; a second launch sends its working directory and arguments there and exits.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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

    explicit SingleInstance(std::filesystem::path socket_path);
    ~SingleInstance();

    // The socket for `identifier` in $XDG_RUNTIME_DIR (or a private folder in /tmp).
    static std::optional<std::filesystem::path> default_socket_path(std::string_view identifier);

    // Either hands `message` to a running instance (waiting at most 10 seconds for it to be
    // taken) or becomes the running instance.
    Outcome claim_or_hand_over(const HandOver& message);

    // For the running instance: calls `on_message` on the main loop for every hand-over.
    void listen(std::function<void(HandOver)> on_message);

private:
    std::filesystem::path m_path;
    int m_listen_fd = -1;
    unsigned m_watch = 0;
    std::function<void(HandOver)> m_on_message;
};

}  // namespace vl::shell
