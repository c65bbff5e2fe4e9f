// Many sends through the real dispatcher and task pool against the loopback servers: a thousand
// in flight with cancels among them, then ten thousand one after another. Every send is answered
// exactly once, every cancel of a running send ends it with "Request cancelled", and memory
// does not grow once the first thousand have run.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "app/updates.h"
#include "files/approved_files.h"
#include "http/in_flight.h"
#include "http/test_servers.h"
#include "http/transport.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;

// Counts every answer, so that a second one shows.
class CountingResponder final : public Responder {
public:
    void resolve(Json value) override { finish(std::move(value)); }
    void reject(std::string message) override { finish(Json{{"rejected", std::move(message)}}); }

    int answers() const {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }
    bool wait(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_done.wait_for(lock, limit, [this] { return m_answers > 0; });
    }
    // The send's result, parsed from the JSON text the answer carries.
    Json result() const {
        std::lock_guard lock(m_mutex);
        return m_answer.is_string() ? Json::parse(m_answer.get<std::string>(), nullptr, false) : m_answer;
    }

private:
    void finish(Json value) {
        {
            std::lock_guard lock(m_mutex);
            if (++m_answers == 1) m_answer = std::move(value);
        }
        m_done.notify_all();
    }
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    Json m_answer;
    int m_answers = 0;
};

Json send_spec(const std::string& id, const std::string& url) {
    return {{"spec",
             {{"requestId", id}, {"method", "GET"}, {"url", url}, {"headers", Json::array()},
              {"body", {{"kind", "none"}}}, {"timeoutMs", 120000}, {"followRedirects", false}, {"maxRedirects", 0},
              {"verifySsl", true}}}};
}

// The process's resident and peak memory in KiB, from /proc.
std::pair<long, long> memory_kib() {
    std::ifstream status("/proc/self/status");
    long rss = 0, peak = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) rss = std::stol(line.substr(6));
        if (line.starts_with("VmHWM:")) peak = std::stol(line.substr(6));
    }
    return {rss, peak};
}

class Load : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(http::test_servers().failure, ""); }

    Load() {
        states.manage(std::make_shared<UpdatesEnabled>(UpdatesEnabled{false}));
        states.manage(std::make_shared<http::InFlight>());
        states.manage(std::make_shared<files::ApprovedFiles>());
    }

    std::shared_ptr<CountingResponder> dispatch(std::string command, Json args) {
        auto responder = std::make_shared<CountingResponder>();
        EXPECT_TRUE(dispatch_command(command_table(), Call{std::move(command), std::move(args), "main", &states, responder}));
        return responder;
    }

    // A request of the servers' own, sent straight through the transport.
    static Json ask(const std::string& path) {
        http::HttpRequestSpec spec{.request_id = "control", .method = "GET", .url = http::test_server_base("http") + path,
                                   .timeout_ms = 10000};
        auto result = http::send_request(spec);
        auto* response = std::get_if<http::HttpResponse>(&result);
        if (!response) return nullptr;
        return Json::parse(response->body, nullptr, false);
    }

    StateRegistry states;
};

TEST_F(Load, AThousandInFlightWithCancelsThenTenThousandInARow) {
    constexpr int IN_FLIGHT = 1000;
    std::mt19937 random(20261216);
    std::vector<std::shared_ptr<CountingResponder>> sends;
    for (int i = 0; i < IN_FLIGHT; ++i)
        sends.push_back(dispatch("http_send", send_spec("held-" + std::to_string(i), http::test_server_base("http") + "/held")));

    // Every send is running once the server holds all of them.
    auto deadline = std::chrono::steady_clock::now() + 120s;
    while (ask("/held-count").value("held", 0) < IN_FLIGHT && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(ask("/held-count").value("held", 0), IN_FLIGHT);
    EXPECT_EQ(states.get<http::InFlight>()->running(), static_cast<std::size_t>(IN_FLIGHT));

    std::vector<bool> cancelled(IN_FLIGHT);
    for (int i = 0; i < IN_FLIGHT; ++i) {
        if (random() % 3 != 0) continue;
        cancelled[i] = true;
        auto cancel = dispatch("http_cancel", Json{{"requestId", "held-" + std::to_string(i)}});
        EXPECT_EQ(cancel->answers(), 1) << "http_cancel answers at once";
    }
    // The cancelled ones end by themselves; the server then lets the rest go.
    for (int i = 0; i < IN_FLIGHT; ++i) {
        if (!cancelled[i]) continue;
        ASSERT_TRUE(sends[i]->wait(60s)) << "cancelled send " << i << " never answered";
    }
    auto released = ask("/release");
    EXPECT_EQ(released.value("released", -1), IN_FLIGHT - std::count(cancelled.begin(), cancelled.end(), true));

    int answered_ok = 0;
    for (int i = 0; i < IN_FLIGHT; ++i) {
        ASSERT_TRUE(sends[i]->wait(60s)) << "send " << i << " never answered";
        auto result = sends[i]->result();
        if (cancelled[i]) {
            EXPECT_EQ(result, Json::parse(R"({"ok":false,"error":{"kind":"cancelled","message":"Request cancelled"}})"))
                << "send " << i;
        } else {
            EXPECT_EQ(result["ok"], true) << "send " << i << ": " << result.dump();
            answered_ok += result["ok"] == true;
        }
    }
    EXPECT_GT(answered_ok, 0);

    // One after another: memory settles within the first thousand and stays there.
    constexpr int IN_A_ROW = 10000;
    long settled = 0;
    long peak = 0;
    for (int i = 0; i < IN_A_ROW; ++i) {
        auto send = dispatch("http_send", send_spec("row", http::test_server_base("http") + "/status/204"));
        ASSERT_TRUE(send->wait(30s)) << "sequential send " << i << " never answered";
        ASSERT_EQ(send->result()["ok"], true) << send->result().dump();
        if (i == 999) settled = memory_kib().first;
    }
    auto [rss, hwm] = memory_kib();
    peak = hwm;
    std::printf("memory: peak %ld KiB, after 1,000 in a row %ld KiB, after 10,000 %ld KiB\n", peak, settled, rss);
    EXPECT_LT(rss - settled, 8 * 1024) << "resident memory grew by " << rss - settled << " KiB over 9,000 sends";

    // Every answer came once, also after all this.
    for (int i = 0; i < IN_FLIGHT; ++i) EXPECT_EQ(sends[i]->answers(), 1) << "send " << i;
    EXPECT_EQ(states.get<http::InFlight>()->running(), 0u);
}

}  // namespace
}  // namespace vl::app
