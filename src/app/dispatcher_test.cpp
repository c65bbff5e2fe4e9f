// The dispatcher with its real task pool: a send that the server stalls holds up neither
// another send, nor `app_info`, nor the cancel that ends it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/dispatcher.h"
#include "app/updates.h"
#include "files/approved_files.h"
#include "http/in_flight.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;

// A loopback HTTP server: "/stall" is read and never answered until the client goes away;
// any other path gets a short answer at once.
class StallingServer {
public:
    StallingServer() {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port lets the kernel pick a free one, so parallel runs don't collide;
        // getsockname below reads back which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "bind";
        EXPECT_EQ(listen(m_listener, 16), 0) << "listen";
        socklen_t size = sizeof address;
        EXPECT_EQ(getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size), 0) << "getsockname";
        m_port = ntohs(address.sin_port);
        // Started last: the thread uses the listening socket, and by now each member it touches
        // has been built.
        m_accepting = std::thread([this] { accept_loop(); });
    }

    ~StallingServer() {
        // Wakes the accept thread if it is blocked in accept, which then fails and ends the loop.
        // Closing the descriptor alone need not wake it, and the join below could hang.
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        // This thread is the only one that adds to m_connections, so it must end before the vector
        // is walked. Joining a stalled connection then waits until its client has gone away.
        m_accepting.join();
        for (auto& connection : m_connections) connection.join();
    }

    std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path); }

    // Waits until a stalled request has arrived; its send is then in flight.
    bool wait_for_stalled(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before waiting, so a request that arrived earlier still counts.
        return m_changed.wait_for(lock, limit, [this] { return m_stalled > 0; });
    }

    // Waits until the stalled client has closed its connection.
    bool wait_for_closed(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_closed > 0; });
    }

private:
    void accept_loop() {
        for (;;) {
            int client = accept(m_listener, nullptr, nullptr);
            if (client < 0) return;
            // One thread per client, so that a stalled connection does not keep the next one from
            // being served.
            m_connections.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int client) {
        std::string head;
        char buffer[4096];
        // A request may arrive in pieces, so reading goes on to the blank line that ends the
        // headers. A client that closes early leaves the loop with what came so far.
        while (head.find("\r\n\r\n") == std::string::npos) {
            auto n = read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        // The space after the path makes the match exact: "/stalled" or "/stall?x=1" would get the
        // short answer.
        if (head.starts_with("GET /stall ")) {
            {
                std::lock_guard lock(m_mutex);
                ++m_stalled;
            }
            m_changed.notify_all();
            // Blocks until the client closes, when read returns 0, or the connection fails, when
            // it returns -1. Bytes that still arrive are dropped.
            while (read(client, buffer, sizeof buffer) > 0) {
            }
            {
                std::lock_guard lock(m_mutex);
                ++m_closed;
            }
            m_changed.notify_all();
        } else {
            std::string_view answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)!write(client, answer.data(), answer.size());
        }
        close(client);
    }

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_accepting;
    std::vector<std::thread> m_connections;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Both counts are guarded by m_mutex and only ever grow, so a wait that starts late still sees
    // what happened.
    int m_stalled = 0;
    int m_closed = 0;
};

// Keeps the answer of a command that may come from any thread.
class WaitingResponder final : public Responder {
public:
    // A rejection leaves the value null and a resolve leaves the rejection text empty. A null
    // answer() can therefore also mean rejected or not answered yet; answered() tells the last
    // case apart.
    void resolve(Json value) override { finish(std::move(value), {}); }
    void reject(std::string message) override { finish(nullptr, std::move(message)); }

    bool answered() const {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }
    bool wait(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_done.wait_for(lock, limit, [this] { return m_answered; });
    }
    Json answer() const {
        std::lock_guard lock(m_mutex);
        return m_answer;
    }
    std::string rejection() const {
        std::lock_guard lock(m_mutex);
        return m_rejection;
    }

private:
    void finish(Json value, std::string rejection) {
        {
            // The three fields change under one lock, so a waiter that sees m_answered also sees
            // the value or message that came with it.
            std::lock_guard lock(m_mutex);
            m_answer = std::move(value);
            m_rejection = std::move(rejection);
            m_answered = true;
        }
        m_done.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    Json m_answer;
    std::string m_rejection;
    bool m_answered = false;
};

Json send_spec(std::string id, std::string url) {
    // The 60 second timeout is well beyond the 10 second waits of the test, so the stalled send
    // ends by its cancel and not by running out of time.
    return {{"spec",
             {{"requestId", std::move(id)}, {"method", "GET"}, {"url", std::move(url)}, {"headers", Json::array()},
              {"body", {{"kind", "none"}}}, {"timeoutMs", 60000}, {"followRedirects", false}, {"maxRedirects", 0},
              {"verifySsl", true}}}};
}

TEST(Dispatcher, ASlowSendHoldsUpNothingElse) {
    StallingServer server;
    StateRegistry states;
    states.manage(std::make_shared<UpdatesEnabled>(UpdatesEnabled{false}));
    states.manage(std::make_shared<http::InFlight>());
    states.manage(std::make_shared<files::ApprovedFiles>());
    auto dispatch = [&](std::string command, Json args) {
        auto responder = std::make_shared<WaitingResponder>();
        EXPECT_TRUE(dispatch_command(command_table(), Call{std::move(command), std::move(args), "main", &states, responder}));
        return responder;
    };
    // The answer of `http_send` is the result's JSON.
    auto result_of = [](const WaitingResponder& responder) { return responder.answer(); };

    auto slow = dispatch("http_send", send_spec("slow", server.url("/stall")));
    // Everything below has to happen while this send is in flight; without the wait, the later
    // steps could run before it had even connected.
    ASSERT_TRUE(server.wait_for_stalled(10s));

    auto info = dispatch("app_info", Json::object());
    // Checked without a wait on purpose: the table marks app_info Immediate, so a move to another
    // thread would show here.
    EXPECT_TRUE(info->answered()) << "app_info answers on the dispatching thread, before dispatch returns";
    EXPECT_EQ(info->answer()["platform"], "linux");

    auto fast = dispatch("http_send", send_spec("fast", server.url("/quick")));
    ASSERT_TRUE(fast->wait(10s)) << fast->rejection();
    // The quick send has finished while the stalled one is still open, so neither waited for the
    // other.
    EXPECT_FALSE(slow->answered());
    auto quick = result_of(*fast);
    EXPECT_EQ(quick["ok"], true) << quick.dump();
    // The server's two-byte body "ok" in base64; three bytes make a full group, hence the one "="
    // of padding.
    EXPECT_EQ(quick["response"]["bodyBase64"], "b2s=");

    auto cancel = dispatch("http_cancel", Json{{"requestId", "slow"}});
    // Needed besides the null check below, since answer() is null before an answer too.
    EXPECT_TRUE(cancel->answered());
    EXPECT_EQ(cancel->answer(), nullptr);
    ASSERT_TRUE(slow->wait(10s));
    // A cancelled send resolves with "ok" false rather than rejecting, so the result is read from
    // the answer and not from rejection().
    EXPECT_EQ(result_of(*slow), Json::parse(R"({"ok":false,"error":{"kind":"cancelled","message":"Request cancelled"}})"));
    EXPECT_TRUE(server.wait_for_closed(10s)) << "the cancelled send closed its connection";
    // Both sends, the finished and the cancelled, must have left the registry by the time their
    // answers were seen.
    EXPECT_EQ(states.get<http::InFlight>()->running(), 0u);
}

}  // namespace
}  // namespace vl::app
