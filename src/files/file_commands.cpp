/*
 * Connects the open dialog, the approved list and the file system. Picking a file approves its
 * path and describes it to the caller; the existence check then answers for stored paths, asking
 * the list first and the file system only for paths found there. The two command functions fetch
 * their shared state from the call, run these steps and pass the outcome on as a resolve or a
 * reject.
 */
#include "files/file_commands.h"

#include <system_error>

#include "base/args.h"

namespace vl::files {

Result<Json> pick_file(Dialogs& dialogs, ApprovedFiles& approved) {
    auto chosen = dialogs.pick_open_file();
    // A cancelled dialog is a success with null, so the caller can tell it from a failure.
    if (!chosen) return Json(nullptr);
    std::error_code ec;
    auto size = std::filesystem::file_size(*chosen, ec);
    // The size is read before the approval, so a file that can't be examined doesn't enter the
    // list.
    if (ec) return fail("Couldn't read the file: " + ec.message());
    auto path = chosen->string();
    approve_path(approved, path);
    return Json{{"path", path}, {"name", chosen->filename().string()}, {"size", size}};
}

bool is_regular_file(const std::string& path) {
    std::error_code ec;
    // `status` follows links, so a link counts as its target; a path that can't be examined gives
    // false instead of an exception.
    return std::filesystem::is_regular_file(std::filesystem::status(path, ec)) && !ec;
}

std::vector<bool> files_exist(ApprovedFiles& approved, const std::vector<std::string>& paths,
                              const std::function<bool(const std::string&)>& is_file) {
    auto count = static_cast<std::ptrdiff_t>(std::min(paths.size(), FILES_EXIST_CHECKED));
    std::vector<std::string> examined(paths.begin(), paths.begin() + count);
    auto flags = approved_flags(approved, examined);
    // Paths beyond the examined ones are filled in as false, which keeps one flag per path in the
    // caller's order.
    flags.resize(paths.size(), false);
    for (std::size_t i = 0; i < examined.size(); ++i) {
        // Only an approved path reaches `is_file`; the others keep their false without a probe.
        if (flags[i]) flags[i] = is_file(examined[i]);
    }
    return flags;
}

void pick_file_command(const Call& call) {
    auto approved = call.state<ApprovedFiles>("approved");
    if (!approved) return call.reject(approved.message());
    auto dialogs = call.state<Dialogs>("dialogs");
    if (!dialogs) return call.reject(dialogs.message());
    auto picked = pick_file(**dialogs, **approved);
    if (!picked) return call.reject(picked.message());
    call.resolve(std::move(*picked));
}

void files_exist_command(const Call& call) {
    auto paths = args::text_list(call, "paths");
    if (!paths) return call.reject(paths.message());
    auto approved = call.state<ApprovedFiles>("approved");
    if (!approved) return call.reject(approved.message());
    Json answer = Json::array();
    for (bool flag : files_exist(**approved, *paths)) answer.push_back(flag);
    call.resolve(std::move(answer));
}

}  // namespace vl::files
