#include "app/permissions.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vl::app {
namespace {

using namespace std::string_view_literals;

constexpr std::array ALLOWED = {
    // The host's own commands.
    "app_info"sv, "files_exist"sv, "http_body"sv, "http_cancel"sv, "http_send"sv, "pick_file"sv, "save_bytes_file"sv,
    "save_text_file"sv, "secure_store_delete"sv, "secure_store_get"sv, "secure_store_set"sv,
    // Application.
    "app.name"sv, "app.version"sv, "app.identifier"sv, "app.bundle_type"sv, "app.shell_version"sv,
    "app.supports_multiple_windows"sv, "app.register_listener"sv, "app.remove_listener"sv,
    // Events.
    "event.listen"sv, "event.unlisten"sv, "event.emit"sv, "event.emit_to"sv,
    // Windows: show and focus, and the queries.
    "window.show"sv, "window.set_focus"sv, "window.get_all_windows"sv, "window.scale_factor"sv,
    "window.inner_position"sv, "window.outer_position"sv, "window.inner_size"sv, "window.outer_size"sv,
    "window.is_fullscreen"sv, "window.is_minimized"sv, "window.is_maximized"sv, "window.is_focused"sv,
    "window.is_decorated"sv, "window.is_resizable"sv, "window.is_maximizable"sv, "window.is_minimizable"sv,
    "window.is_closable"sv, "window.is_visible"sv, "window.is_enabled"sv, "window.title"sv,
    "window.current_monitor"sv, "window.primary_monitor"sv, "window.monitor_from_point"sv,
    "window.available_monitors"sv, "window.cursor_position"sv, "window.theme"sv, "window.is_always_on_top"sv,
    "window.activity_name"sv, "window.scene_identifier"sv, "window.internal_toggle_maximize"sv,
    // Web views.
    "webview.get_all_webviews"sv, "webview.webview_position"sv, "webview.webview_size"sv,
    "webview.internal_toggle_devtools"sv,
    // Paths.
    "path.resolve_directory"sv, "path.resolve"sv, "path.normalize"sv, "path.join"sv, "path.dirname"sv,
    "path.extname"sv, "path.basename"sv, "path.is_absolute"sv,
    // Images.
    "image.new"sv, "image.from_bytes"sv, "image.from_path"sv, "image.rgba"sv, "image.size"sv,
    // Resources.
    "resources.close"sv,
    // Menus.
    "menu.new"sv, "menu.append"sv, "menu.prepend"sv, "menu.insert"sv, "menu.remove"sv, "menu.remove_at"sv,
    "menu.items"sv, "menu.get"sv, "menu.popup"sv, "menu.create_default"sv, "menu.set_as_app_menu"sv,
    "menu.set_as_window_menu"sv, "menu.text"sv, "menu.set_text"sv, "menu.is_enabled"sv, "menu.set_enabled"sv,
    "menu.set_accelerator"sv, "menu.set_as_windows_menu"sv, "menu.set_as_help_menu"sv, "menu.is_checked"sv,
    "menu.set_checked"sv, "menu.set_icon"sv,
    // Tray.
    "tray.new"sv, "tray.get_by_id"sv, "tray.remove_by_id"sv, "tray.set_icon"sv, "tray.set_menu"sv,
    "tray.set_tooltip"sv, "tray.set_title"sv, "tray.set_visible"sv, "tray.set_temp_dir_path"sv,
    "tray.set_icon_as_template"sv, "tray.set_icon_with_as_template"sv, "tray.set_show_menu_on_left_click"sv,
    // Services: only what the interface uses.
    "deep_link.get_current"sv, "opener.open_url"sv, "process.restart"sv, "sql.load"sv, "sql.execute"sv,
    "sql.select"sv, "updater.check"sv, "updater.download"sv, "updater.install"sv, "updater.download_and_install"sv,
};
static_assert(ALLOWED.size() == 115);

constexpr auto WITH_BENCH_GC = [] {
    std::array<std::string_view, ALLOWED.size() + 1> all{};
    std::copy(ALLOWED.begin(), ALLOWED.end(), all.begin());
    all.back() = shell::BENCH_GC_COMMAND;
    return all;
}();

constexpr std::array OPEN_URL_SCOPE = {
    "https://*"sv,
    "https://*/*"sv,
    "http://localhost:*/*"sv,
    "http://127.0.0.1:*/*"sv,
};

}  // namespace

shell::PermissionSet permission_set(bool bench_gc) {
    if (bench_gc) return shell::PermissionSet{WITH_BENCH_GC, "main", OPEN_URL_SCOPE};
    return shell::PermissionSet{ALLOWED, "main", OPEN_URL_SCOPE};
}

}  // namespace vl::app
