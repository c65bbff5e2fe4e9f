/*
 * Looks a call up by name in a table of command specs and hands the match to run_command with its
 * mode and handler. The caller passes the table in, so the lookup is not tied to the one built
 * here.
 */
#include "app/dispatcher.h"

#include <array>

#include "app/app_info.h"
#include "base/task_pool.h"
#include "files/file_commands.h"
#include "files/save_commands.h"
#include "http/commands.h"
#include "secure_store/commands.h"

namespace vl::app {

std::span<const CommandSpec> command_table() {
    // Static because the returned span only points at the array, which must outlive this call.
    static const std::array TABLE = {
        CommandSpec{"app_info", RunMode::Immediate, app_info_command},
        CommandSpec{"http_send", RunMode::Task, http::http_send_command},
        CommandSpec{"http_body", RunMode::Task, http::http_body_command},
        CommandSpec{"http_cancel", RunMode::Immediate, http::http_cancel_command},
        CommandSpec{"secure_store_get", RunMode::Ordered, secure_store::secure_store_get},
        CommandSpec{"secure_store_set", RunMode::Ordered, secure_store::secure_store_set},
        CommandSpec{"secure_store_delete", RunMode::Ordered, secure_store::secure_store_delete},
        CommandSpec{"pick_file", RunMode::Task, files::pick_file_command},
        CommandSpec{"files_exist", RunMode::Task, files::files_exist_command},
        CommandSpec{"save_text_file", RunMode::Task, files::save_text_file},
        CommandSpec{"save_bytes_file", RunMode::Task, files::save_bytes_file},
    };
    return TABLE;
}

bool dispatch_command(std::span<const CommandSpec> table, const Call& call) {
    for (const auto& spec : table) {
        // The first match wins, so a second row with the same name would never run.
        if (spec.name != call.command) continue;
        run_command(spec.mode, spec.handler, call);
        // True says the name was found, not that the command succeeded; its outcome goes to the
        // call's responder.
        return true;
    }
    return false;
}

}  // namespace vl::app
