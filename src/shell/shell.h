#pragma once
// Our desktop web-view shell: one GTK window with a WebKit view showing the embedded interface,
// the IPC endpoint the page calls, and the window, event, deep-link and opener services.
// Everything here runs on the main loop unless it says otherwise.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/command.h"
#include "shell/acl.h"
#include "shell/assets.h"
#include "shell/csp.h"

namespace vl::shell {

struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
};

struct ShellConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    WindowConfig window;
    std::vector<CspDirective> csp;
    AssetTable assets;
    PermissionSet permissions;
    std::vector<std::string_view> deep_link_schemes;
    // Allow WebKitWebDriver to drive the window (only when started for it).
    bool automation = false;
};

// Connects the toolkit to the display; answers false when there is none. Call it once, before
// the first Shell.
bool init_display();

class Shell {
public:
    explicit Shell(ShellConfig config, std::vector<std::string> args);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    const ShellConfig& config() const;
    const std::vector<std::string>& args() const;
    StateRegistry& states();

    // Service operations the page may call (when the permission set grants them).
    void add_operation(std::string name, RunMode mode, CommandHandler handler);
    // The host's own commands; answers false for a name it does not know.
    void set_command_handler(std::function<bool(const Call&)> dispatch);
    void set_setup(std::function<void()> setup);

    // Keeps this program to one running instance: answers false when this launch handed over
    // to the running one (and should exit 0).
    bool claim_single_instance(std::function<void(std::vector<std::string> args, std::string cwd)> on_second_instance);
    // Takes the link of the process's own arguments and registers "deep_link.get_current".
    void enable_deep_links();
    void handle_deep_link_args(const std::vector<std::string>& args);
    // Registers "opener.open_url" and opens qualifying link clicks of the page in the browser.
    void enable_opener();

    // Creates the window when the loop starts, calls the setup hook, and runs until the window
    // closes. Answers the exit code.
    int run();

    bool has_main_window() const;
    bool show_main();
    bool focus_main();
    bool unminimize_main();
    std::optional<bool> main_visible();
    void emit(std::string_view event, const Json& payload);

    // Runs `task` on the main loop; safe from any thread.
    static void post(std::function<void()> task);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Opens an address with the system's default handler (never through a command line).
Result<Unit> open_with_system(std::string_view url);

}  // namespace vl::shell
