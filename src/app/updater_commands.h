#pragma once
// The updater's operations for the page: "updater.check" and "updater.download_and_install"
// (whose download events go to the event named by its "channel" argument), and
// "process.restart", which starts the program from its installed path again.

#include <filesystem>
#include <functional>

#include "shell/shell.h"
#include "updater/updater.h"

namespace vl::app {

// The updater's settings from the service settings: the first "endpoints" address and "pubkey".
updater::UpdaterConfig updater_config(const Json& service_settings, const std::filesystem::path& program);

void add_updater_operations(shell::Shell& shell, updater::UpdaterConfig config);

// `before` runs first (closing the databases); the restart answers only when it fails.
void add_restart_operation(shell::Shell& shell, std::filesystem::path program, std::function<void()> before);

}  // namespace vl::app
