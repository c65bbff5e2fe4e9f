// velloran-update: the updater alone, as the program runs it, for tests.
//   velloran-update --manifest URL --key KEY --version V --install DIR [--platform P] [-- ARGS...]
// Checks, installs and restarts the program at its own path with ARGS (as the program does after
// an update). Prints "no update", or the offer and the download's events, one a line; a failure
// as "error: " and its message, with exit code 1.
#include <cstdio>
#include <string>
#include <vector>

#include "updater/install.h"
#include "updater/restart.h"
#include "updater/updater.h"

int main(int argc, char** argv) {
    using namespace vl::updater;
    auto self = program_path();
    UpdaterConfig config;
    std::vector<std::string> restart_args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--manifest") config.manifest_url = next();
        else if (arg == "--key") config.public_key = next();
        else if (arg == "--version") config.current_version = next();
        else if (arg == "--install") config.install_dir = next();
        else if (arg == "--platform") config.platform = next();
        else if (arg == "--") {
            while (++i < argc) restart_args.emplace_back(argv[i]);
        }
    }
    auto report_failure = [](const std::string& message) {
        std::printf("error: %s\n", message.c_str());
        std::fflush(stdout);
        return 1;
    };
    auto offer = check_for_update(config);
    if (!offer) return report_failure(offer.message());
    if (!*offer) {
        std::printf("no update\n");
        return 0;
    }
    std::printf("offer %s\n", (*offer)->version.c_str());
    DownloadEvents events;
    events.started = [](std::optional<std::uint64_t> length) {
        std::printf("started %s\n", length ? std::to_string(*length).c_str() : "unknown");
    };
    events.progress = [](std::uint64_t) {};
    events.finished = [] { std::printf("finished\n"); };
    auto installed = download_and_install(config, **offer, events);
    if (!installed) return report_failure(installed.message());
    std::printf("installed\n");
    std::fflush(stdout);
    auto restarted = restart_program(self, restart_args);
    return report_failure(restarted.message());
}
