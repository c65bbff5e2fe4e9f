/*
 * Tracks which event names the page listens for and forwards matching host events to it. The
 * listen operation stores a name under a new id, unlisten removes it by that id, and emit calls
 * the page's script function once per event, however many ids share the name. The map has no lock,
 * so emit belongs on the main loop with the two operations.
 */
#include "shell/events.h"

namespace vl::shell {

std::vector<CommandSpec> Events::operations() {
    return {
        {"event.listen", RunMode::Immediate,
         [this](const Call& call) {
             auto event = call.args.is_object() ? call.args.value("event", Json()) : Json();
             if (!event.is_string()) return call.reject("event.listen needs an event name");
             std::int64_t id = m_next_listener++;
             m_listeners.emplace(id, event.get<std::string>());
             call.resolve(id);
         }},
        {"event.unlisten", RunMode::Immediate,
         [this](const Call& call) {
             auto id = call.args.is_object() ? call.args.value("id", Json()) : Json();
             // An unknown or non-integer id removes nothing and still resolves, so unlistening
             // twice is harmless.
             if (id.is_number_integer()) m_listeners.erase(id.get<std::int64_t>());
             call.resolve(nullptr);
         }},
    };
}

void Events::emit(WebKitWebView* view, std::string_view event, const Json& payload) const {
    if (!view) return;
    bool listened = false;
    for (const auto& [id, name] : m_listeners) listened |= name == event;
    if (!listened) return;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // GLib needs a terminated string, which a string_view does not promise.
    std::string event_name(event);
    std::string payload_json = dump_json(payload);
    // The dictionary keys become the script's variable names, so they must match `event` and
    // `payload` there.
    g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(event_name.c_str()));
    g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    webkit_web_view_call_async_javascript_function(
        view, "if (typeof window.__velloranIpcEvent === 'function') window.__velloranIpcEvent(event, payload);", -1,
        g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vl::shell
