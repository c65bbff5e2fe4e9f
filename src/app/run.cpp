#include "app/run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <pthread.h>

#include "app/context.h"
#include "app/dispatcher.h"
#include "app/updater_commands.h"
#include "app/updates.h"
#include "base/paths.h"
#include "base/task_pool.h"
#include "files/approved_files.h"
#include "http/in_flight.h"
#include "local_db/migration_1.h"
#include "secure_store/commands.h"
#include "shell/deep_links.h"
#include "shell/dialogs.h"
#include "shell/shell.h"
#include "shell/sql/service.h"
#include "shell/start_marks.h"
#include "updater/install.h"
#include "updater/restart.h"

namespace vl::app {
namespace {

constexpr std::size_t CONTEXT_STACK = 8 * 1024 * 1024;

AppContext build_context_on_big_stack() {
    pthread_attr_t attr;
    pthread_t thread;
    AppContext context;
    bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, CONTEXT_STACK) == 0 &&
                   pthread_create(
                       &thread, &attr,
                       [](void* out) -> void* {
                           pthread_setname_np(pthread_self(), "vl-context");
                           *static_cast<AppContext*>(out) = generated_context();
                           return nullptr;
                       },
                       &context) == 0;
    if (!started) fatal("unable to create thread with 8MiB stack");
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return context;
}

void on_second_instance(shell::Shell& shell, const std::vector<std::string>& args) {
    shell.handle_deep_link_args(args);
    // Bring the window to the front; each step is tried even when one before it failed.
    shell.unminimize_main();
    shell.show_main();
    shell.focus_main();
}

void setup_app(shell::Shell& shell) {
    const auto& config = shell.config();
    auto executable = updater::program_path();
    for (auto scheme : config.deep_link_schemes) {
        if (!shell::register_scheme(config.identifier, config.product_name, executable, scheme)) break;
    }

    auto approved = std::make_shared<files::ApprovedFiles>();
    if (auto dir = app_data_dir(config.identifier)) {
        approved->file = *dir / files::APPROVED_FILES_NAME;
        approved->paths = files::load_approved_list(*approved->file);
    }
    shell.states().manage(approved);

    // A page that never shows the window still becomes visible.
    try {
        std::thread([&shell] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            shell::Shell::post([&shell] {
                auto visible = shell.main_visible();
                if (!visible || *visible) return;
                shell.show_main();
                shell.focus_main();
            });
        }).detach();
    } catch (const std::system_error&) {
        fatal("failed to spawn thread");
    }
}

}  // namespace

void fatal(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

int run(std::vector<std::string> args, const std::function<void(AppContext&)>& configure) {
    shell::start_mark("main");
    // Where the program was started from: an update replaces what that path holds.
    auto program = updater::program_path();
    AppContext context = build_context_on_big_stack();
    if (configure) configure(context);
    bool updates = updates_enabled(context.service_settings);
    auto updater_settings = updater_config(context.service_settings, program);

    bool automation = false;
    for (const auto& arg : args) automation |= arg == "--automation";
    context.shell.automation = automation;
    if (automation) admit_test_service(context, std::getenv("VELLORAN_TEST_SERVICE_URL"));

    if (!shell::init_display()) fatal("error while running Velloran");
    shell::start_mark("display");

    shell::Shell shell(std::move(context.shell), std::move(args));

    // Services and states, in this order.
    if (!shell.claim_single_instance([&shell](std::vector<std::string> received, std::string /*cwd*/) {
            on_second_instance(shell, received);
        })) {
        return 0;
    }
    // This start is the new version's when an update ran: the folder it replaced can go.
    if (!program.empty()) updater::remove_previous_install(updater_settings.install_dir);
    if (updates) add_updater_operations(shell, std::move(updater_settings));
    auto sql = std::make_shared<shell::sql::SqlService>(app_data_dir(shell.config().identifier).value_or(""));
    add_restart_operation(shell, program.empty() ? std::filesystem::path("/proc/self/exe") : program,
                          [sql] { sql->close_all(); });
    shell.states().manage(std::make_shared<UpdatesEnabled>(UpdatesEnabled{updates}));
    shell.enable_deep_links();
    shell.enable_opener();
    shell.states().manage(shell::native_dialogs());
    sql->add_migrations(std::string(local_db::DATABASE), local_db::migrations());
    // A returning user's page loads the local store among its first calls: it is opened (and
    // migrated) now, beside the toolkit's and the web process's start, and found open then. A
    // failure here is met again, and answered, when the page loads it.
    TaskPool::shared().spawn([sql] { (void)sql->load(std::string(local_db::DATABASE)); });
    for (auto& op : sql->operations()) shell.add_operation(std::string(op.name), op.mode, std::move(op.handler));
    shell.states().manage(std::make_shared<http::InFlight>());

    shell.set_command_handler([table = command_table()](const Call& call) { return dispatch_command(table, call); });
    shell.set_setup([&shell] {
        // The page's first calls read the credential store: its connection is made while the page
        // loads, once the toolkit and the web view have set themselves up on this thread.
        secure_store::warm_up_system_store();
        setup_app(shell);
        shell::start_mark("setup");
    });
    shell::start_mark("services");
    int code = shell.run();
    sql->close_all();
    return code;
}

}  // namespace vl::app
