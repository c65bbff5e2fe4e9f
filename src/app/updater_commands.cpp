#include "app/updater_commands.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "app/context.h"
#include "base/args.h"
#include "updater/restart.h"

namespace vl::app {
namespace {

struct UpdaterState {
    updater::UpdaterConfig config;
    std::mutex mutex;
    std::optional<updater::Offer> offer;  // the last check's
    std::atomic<bool> installing = false;
};

}  // namespace

updater::UpdaterConfig updater_config(const Json& service_settings, const std::filesystem::path& program) {
    updater::UpdaterConfig config;
    const auto& settings = service_settings.value("updater", Json::object());
    if (auto endpoints = settings.value("endpoints", Json::array()); endpoints.is_array() && !endpoints.empty() &&
                                                                     endpoints[0].is_string())
        config.manifest_url = endpoints[0].get<std::string>();
    config.public_key = settings.value("pubkey", std::string());
    config.current_version = std::string(VERSION);
    config.install_dir = program.parent_path();
    config.program = program.filename().string();
    return config;
}

void add_updater_operations(shell::Shell& shell, updater::UpdaterConfig config) {
    auto state = std::make_shared<UpdaterState>();
    state->config = std::move(config);

    shell.add_operation("updater.check", RunMode::Task, [state](const Call& call) {
        auto offer = updater::check_for_update(state->config);
        if (!offer) return call.reject(offer.message());
        {
            std::lock_guard lock(state->mutex);
            state->offer = *offer;
        }
        call.resolve(updater::offer_json(*offer));
    });

    shell.add_operation("updater.download_and_install", RunMode::Task, [state, &shell](const Call& call) {
        auto channel = args::text(call, "channel");
        if (!channel) return call.reject(channel.message());
        std::optional<updater::Offer> offer;
        {
            std::lock_guard lock(state->mutex);
            offer = state->offer;
        }
        if (!offer) return call.reject("No update is available: check for updates first");
        if (state->installing.exchange(true)) return call.reject("An update is already being installed");

        auto send = [&shell, name = *channel](Json event) {
            shell::Shell::post([&shell, name, event = std::move(event)] { shell.emit(name, event); });
        };
        updater::DownloadEvents events;
        events.started = [&](std::optional<std::uint64_t> length) {
            send({{"event", "started"}, {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
        };
        events.progress = [&](std::uint64_t chunk) { send({{"event", "progress"}, {"data", {{"chunkLength", chunk}}}}); };
        events.finished = [&] { send({{"event", "finished"}}); };
        auto installed = updater::download_and_install(state->config, *offer, events);
        if (!installed) {
            state->installing = false;
            return call.reject(installed.message());
        }
        // Stays "installing": the restart comes next, and the folder now holds the new version.
        // The answer goes after the events, which wait on the main loop too.
        shell::Shell::post([call] { call.resolve(nullptr); });
    });
}

void add_restart_operation(shell::Shell& shell, std::filesystem::path program, std::function<void()> before) {
    shell.add_operation("process.restart", RunMode::Immediate,
                        [&shell, program = std::move(program), before = std::move(before)](const Call& call) {
                            before();
                            auto restarted = updater::restart_program(program, shell.args());
                            call.reject(restarted.message());
                        });
}

}  // namespace vl::app
