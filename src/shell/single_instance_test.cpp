#include "shell/single_instance.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vl::shell {
namespace {

using namespace std::chrono_literals;

std::filesystem::path fresh_socket() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vl-instance-XXXXXX").string();
    return std::filesystem::path(mkdtemp(pattern.data())) / "instance";
}

// A running instance whose hand-overs land in `received` as the main loop delivers them.
struct Running {
    explicit Running(std::chrono::milliseconds read_limit = SingleInstance::READ_LIMIT)
        : path(fresh_socket()), instance(path, read_limit) {
        EXPECT_EQ(instance.claim_or_hand_over({}), SingleInstance::Outcome::Primary);
        instance.listen([this](HandOver message) { received.push_back(std::move(message)); });
    }

    // Runs the main loop until `count` hand-overs have arrived, for at most `limit`.
    bool wait_for(std::size_t count, std::chrono::seconds limit = 10s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (received.size() < count && std::chrono::steady_clock::now() < end) {
            if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
        }
        return received.size() >= count;
    }

    // A client socket connected to the instance, as a second launch makes it.
    int connect_client() const {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    std::filesystem::path path;
    SingleInstance instance;
    std::vector<HandOver> received;
};

bool send_text(int fd, std::string_view text) {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

}  // namespace

TEST(SingleInstance, HandOverMessageRoundTrips) {
    HandOver message{"/home/a b", {"/bin/velloran", "velloran://x?y=\"1\"", "\xC3\xA9"}};
    auto decoded = decode_hand_over(encode_hand_over(message));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->working_directory, message.working_directory);
    EXPECT_EQ(decoded->args, message.args);
    EXPECT_FALSE(decode_hand_over("{\"cwd\": 1, \"args\": []}"));
    EXPECT_FALSE(decode_hand_over("not json"));
}

TEST(SingleInstance, SecondLaunchHandsOverToTheRunningOne) {
    Running running;
    HandOver message{"/home/u", {"/bin/velloran", "velloran://auth?code=1"}};
    EXPECT_EQ(SingleInstance(running.path).claim_or_hand_over(message), SingleInstance::Outcome::HandedOver);
    ASSERT_TRUE(running.wait_for(1));
    EXPECT_EQ(running.received[0].args, message.args);
    EXPECT_EQ(running.received[0].working_directory, "/home/u");
}

// A launch that has sent only part of its message must not hold up the main loop: the rest
// sent after the loop has run still arrives.
TEST(SingleInstance, AHalfSentHandOverDoesNotHoldTheMainLoop) {
    Running running;
    std::string text = encode_hand_over({"/w", {"/bin/velloran", "velloran://late"}});
    int fd = running.connect_client();
    ASSERT_TRUE(send_text(fd, text.substr(0, text.size() / 2)));
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(send_text(fd, text.substr(text.size() / 2)));
    EXPECT_TRUE(running.wait_for(1));
    ::close(fd);
}

// The time a launch has is for its whole message, not for each piece: one that sends a byte
// now and then is dropped, and the next launch is served.
TEST(SingleInstance, ATricklingLaunchIsDroppedAtOneDeadline) {
    Running running(300ms);
    int fd = running.connect_client();
    bool dropped = false;
    for (int i = 0; i < 200 && !dropped; ++i) {  // 10 s of trickling at most
        dropped = !send_text(fd, "{");
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(dropped) << "the trickling launch was still being read";
    ::close(fd);

    HandOver next{"/w", {"/bin/velloran"}};
    EXPECT_EQ(SingleInstance(running.path).claim_or_hand_over(next), SingleInstance::Outcome::HandedOver);
    ASSERT_TRUE(running.wait_for(1));
    EXPECT_EQ(running.received.size(), 1u);
    EXPECT_EQ(running.received[0].args, next.args);
}

}  // namespace vl::shell
