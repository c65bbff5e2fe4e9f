#pragma once
// For tests: the loopback servers of tests/http/server.js, started once per test process on
// first use and stopped at its exit.

#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/json.h"

extern char** environ;

namespace vl::http {

struct TestServers {
    pid_t pid = 0;
    Json ports;  // by server name; "h2raw" maps scenario names to ports
    std::string failure;  // why they did not start, else empty
};

inline const TestServers& test_servers() {
    static TestServers* servers = [] {
        auto* started = new TestServers;
        int out[2];
        if (pipe(out) != 0) return started->failure = "pipe failed", started;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string script = VELLORAN_HTTP_TEST_SERVER;
        char* argv[] = {const_cast<char*>("node"), script.data(), nullptr};
        int spawned = posix_spawnp(&started->pid, "node", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        char c;
        while (spawned == 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        if (spawned != 0) return started->failure = "node could not be started", started;
        started->ports = Json::parse(line, nullptr, false);
        if (started->ports.is_discarded()) started->failure = "test server did not start: " + line;
        std::atexit([] {
            kill(servers->pid, SIGTERM);
            waitpid(servers->pid, nullptr, 0);
        });
        return started;
    }();
    return *servers;
}

// The base URL of one of the servers ("http", "https", "h2", "wrongName", "raw").
inline std::string test_server_base(std::string_view server) {
    std::string scheme = server == "http" || server == "raw" ? "http" : "https";
    return scheme + "://127.0.0.1:" + std::to_string(test_servers().ports[std::string(server)].get<int>());
}

}  // namespace vl::http
