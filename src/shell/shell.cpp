#include "shell/shell.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "base/args.h"
#include "base/paths.h"
#include "base/task_pool.h"
#include "shell/answer_stream.h"
#include "shell/deep_links.h"
#include "shell/single_instance.h"

namespace vl::shell {
namespace {

constexpr const char* ASSET_SCHEME = "app";
constexpr const char* ASSET_ORIGIN = "app://localhost";
constexpr const char* IPC_SCHEME = "ipc";

std::string percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Path of an address on one of our schemes: "app://localhost/assets/x.js?v" -> "/assets/x.js".
std::string request_path(const char* uri, std::string_view scheme) {
    std::string_view text(uri ? uri : "");
    std::string prefix = std::string(scheme) + "://localhost";
    if (!text.starts_with(prefix)) return {};
    text.remove_prefix(prefix.size());
    text = text.substr(0, text.find_first_of("?#"));
    return text.empty() ? "/" : std::string(text);
}

void finish(WebKitURISchemeRequest* request, unsigned status, std::string_view content_type, std::string body,
            const std::vector<std::pair<std::string, std::string>>& extra_headers) {
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    GInputStream* stream = answer_stream_new(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    g_bytes_unref(bytes);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // With our own headers set, WebKit takes the content type from them only.
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
    for (const auto& [name, value] : extra_headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

std::vector<std::pair<std::string, std::string>> cors_headers() {
    return {{"Access-Control-Allow-Origin", ASSET_ORIGIN},
            {"Access-Control-Allow-Methods", "POST, OPTIONS"},
            {"Access-Control-Allow-Headers", "content-type"},
            {"Vary", "Origin"}};
}

// Answers an IPC call exactly once, from any thread; the request is finished on the main loop.
class IpcResponder final : public Responder {
public:
    explicit IpcResponder(WebKitURISchemeRequest* request) : m_request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}

    ~IpcResponder() override {
        if (!m_done.exchange(true)) send(500, "text/plain; charset=utf-8", "The host gave no answer");
        auto* request = m_request;
        Shell::post([request] { g_object_unref(request); });
    }

    void resolve(Json value) override {
        if (!m_done.exchange(true)) send(200, "application/json", dump_json(value));
    }

    void resolve_serialized(std::string json_text) override {
        if (!m_done.exchange(true)) send(200, "application/json", std::move(json_text));
    }

    void reject(std::string message) override {
        if (!m_done.exchange(true)) send(400, "text/plain; charset=utf-8", std::move(message));
    }

private:
    void send(unsigned status, std::string_view type, std::string body) {
        auto* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(m_request));
        Shell::post([request, status, type = std::string(type), body = std::move(body)]() mutable {
            finish(request, status, type, std::move(body), cors_headers());
            g_object_unref(request);
        });
    }

    WebKitURISchemeRequest* m_request;
    std::atomic<bool> m_done{false};
};

std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    char buffer[16384];
    for (;;) {
        gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        body.append(buffer, static_cast<std::size_t>(n));
    }
    g_object_unref(stream);
    return body;
}

bool is_own_page(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri && std::string_view(uri).starts_with(std::string(ASSET_ORIGIN) + "/");
}

}  // namespace

std::string compose_csp(const std::vector<CspDirective>& directives, std::span<const std::string_view> script_hashes) {
    std::string out;
    for (const auto& directive : directives) {
        if (!out.empty()) out += "; ";
        out += directive.name;
        for (auto source : directive.sources) out += " " + std::string(source);
        if (directive.name == "script-src") {
            for (auto hash : script_hashes) out += " " + std::string(hash);
        }
    }
    return out;
}

struct Shell::Impl {
    ShellConfig config;
    std::vector<std::string> args;
    StateRegistry states;
    std::string csp_header;

    struct Operation {
        RunMode mode;
        CommandHandler handler;
    };
    std::map<std::string, Operation, std::less<>> operations;
    std::function<bool(const Call&)> dispatch;
    std::function<void()> setup;

    std::unique_ptr<SingleInstance> single_instance;
    std::vector<std::string> current_links;
    bool deep_links_enabled = false;
    bool opener_enabled = false;

    std::map<int64_t, std::string> listeners;
    int64_t next_listener = 1;

    WebKitWebContext* context = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    int exit_code = 0;

    void serve_asset(WebKitURISchemeRequest* request);
    void serve_ipc(WebKitURISchemeRequest* request);
    void create_window();
    bool decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
};

Shell::Shell(ShellConfig config, std::vector<std::string> args) : m_impl(std::make_unique<Impl>()) {
    m_impl->config = std::move(config);
    m_impl->args = std::move(args);
    m_impl->csp_header = compose_csp(m_impl->config.csp, m_impl->config.assets.script_hashes);

    add_operation("event.listen", RunMode::Immediate, [impl = m_impl.get()](const Call& call) {
        auto event = call.args.is_object() ? call.args.value("event", Json()) : Json();
        if (!event.is_string()) return call.reject("event.listen needs an event name");
        int64_t id = impl->next_listener++;
        impl->listeners.emplace(id, event.get<std::string>());
        call.resolve(id);
    });
    add_operation("event.unlisten", RunMode::Immediate, [impl = m_impl.get()](const Call& call) {
        auto id = call.args.is_object() ? call.args.value("id", Json()) : Json();
        if (id.is_number_integer()) impl->listeners.erase(id.get<int64_t>());
        call.resolve(nullptr);
    });
    add_operation("window.show", RunMode::Immediate, [this](const Call& call) {
        show_main() ? call.resolve(nullptr) : call.reject("window not found");
    });
    add_operation("window.set_focus", RunMode::Immediate, [this](const Call& call) {
        focus_main() ? call.resolve(nullptr) : call.reject("window not found");
    });
    add_operation("window.is_visible", RunMode::Immediate, [this](const Call& call) {
        auto visible = main_visible();
        visible ? call.resolve(*visible) : call.reject("window not found");
    });
}

Shell::~Shell() = default;

const ShellConfig& Shell::config() const { return m_impl->config; }
const std::vector<std::string>& Shell::args() const { return m_impl->args; }
StateRegistry& Shell::states() { return m_impl->states; }

void Shell::add_operation(std::string name, RunMode mode, CommandHandler handler) {
    m_impl->operations[std::move(name)] = Impl::Operation{mode, std::move(handler)};
}

void Shell::set_command_handler(std::function<bool(const Call&)> dispatch) { m_impl->dispatch = std::move(dispatch); }
void Shell::set_setup(std::function<void()> setup) { m_impl->setup = std::move(setup); }

bool Shell::claim_single_instance(std::function<void(std::vector<std::string>, std::string)> on_second_instance) {
    auto path = SingleInstance::default_socket_path(m_impl->config.identifier);
    if (!path) return true;  // No private place for the socket: run without the guard.
    auto instance = std::make_unique<SingleInstance>(*path);
    std::error_code ec;
    HandOver message{std::filesystem::current_path(ec).string(), m_impl->args};
    switch (instance->claim_or_hand_over(message)) {
    case SingleInstance::Outcome::HandedOver:
        return false;
    case SingleInstance::Outcome::Failed:
        return true;
    case SingleInstance::Outcome::Primary:
        break;
    }
    instance->listen([callback = std::move(on_second_instance)](HandOver received) {
        callback(std::move(received.args), std::move(received.working_directory));
    });
    m_impl->single_instance = std::move(instance);
    return true;
}

void Shell::enable_deep_links() {
    m_impl->deep_links_enabled = true;
    if (auto link = link_from_args(m_impl->args, m_impl->config.deep_link_schemes)) m_impl->current_links = {*link};
    add_operation("deep_link.get_current", RunMode::Immediate, [impl = m_impl.get()](const Call& call) {
        if (impl->current_links.empty()) return call.resolve(nullptr);
        call.resolve(impl->current_links);
    });
}

void Shell::handle_deep_link_args(const std::vector<std::string>& args) {
    if (!m_impl->deep_links_enabled) return;
    auto link = link_from_args(args, m_impl->config.deep_link_schemes);
    if (!link) return;
    m_impl->current_links = {*link};
    emit("deep-link://new-url", Json::array({*link}));
}

void Shell::enable_opener() {
    m_impl->opener_enabled = true;
    add_operation("opener.open_url", RunMode::Immediate, [impl = m_impl.get()](const Call& call) {
        auto url = call.args.is_object() ? call.args.value("url", Json()) : Json();
        if (!url.is_string()) return call.reject("opener.open_url needs a url");
        auto text = url.get<std::string>();
        if (auto allowed = check_open_url(impl->config.permissions, text); !allowed) return call.reject(allowed.message());
        auto opened = open_with_system(text);
        opened ? call.resolve(nullptr) : call.reject(opened.message());
    });
}

Result<Unit> open_with_system(std::string_view url) {
    GError* error = nullptr;
    std::string text(url);
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
        std::string message = error ? error->message : "cannot open the address";
        g_clear_error(&error);
        return fail(message);
    }
    return Unit{};
}

void Shell::post(std::function<void()> task) {
    auto* boxed = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void Shell::Impl::serve_asset(WebKitURISchemeRequest* request) {
    std::string path = request_path(webkit_uri_scheme_request_get_uri(request), ASSET_SCHEME);
    if (path == "/") path = "/index.html";
    const AssetEntry* entry = config.assets.find(path);
    if (!entry) {
        finish(request, 404, "text/plain; charset=utf-8", "Not found", {});
        return;
    }
    auto body = decompress(*entry);
    if (!body) {
        finish(request, 500, "text/plain; charset=utf-8", body.message(), {});
        return;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    // Workers take their policy from their own script's answer, so scripts carry it too.
    if (path == "/index.html" || path.ends_with(".js")) headers.emplace_back("Content-Security-Policy", csp_header);
    finish(request, 200, content_type_for(path), std::move(*body), headers);
}

void Shell::Impl::serve_ipc(WebKitURISchemeRequest* request) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && std::string_view(method) == "OPTIONS") {
        finish(request, 204, "text/plain; charset=utf-8", "", cors_headers());
        return;
    }
    std::string name = percent_decode(request_path(webkit_uri_scheme_request_get_uri(request), IPC_SCHEME));
    if (name.starts_with("/")) name.erase(0, 1);

    // Who is calling: only our own page, in our own window, reaches host code.
    WebKitWebView* caller = webkit_uri_scheme_request_get_web_view(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    bool own = caller && caller == view && origin && std::string_view(origin) == ASSET_ORIGIN && is_own_page(caller);
    std::string label = caller == view ? config.window.label : std::string();

    auto responder = std::make_shared<IpcResponder>(request);
    if (auto allowed = check_call(config.permissions, name, label, own ? ContentOrigin::Embedded : ContentOrigin::Other);
        !allowed) {
        responder->reject(allowed.message());
        return;
    }

    auto args = args::read_call_args(name, read_body(request));
    if (!args) {
        responder->reject(args.message());
        return;
    }
    Call call{name, std::move(*args), label, &states, responder};

    if (auto op = operations.find(name); op != operations.end()) {
        if (op->second.mode == RunMode::Immediate) {
            op->second.handler(call);
        } else {
            TaskPool::shared().spawn([handler = op->second.handler, call = std::move(call)] { handler(call); });
        }
        return;
    }
    if (!dispatch || !dispatch(call)) responder->reject(format("Command {} not found", name));
}

bool Shell::Impl::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* target = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(target) ? webkit_uri_request_get_uri(target) : "";

    bool own = uri.starts_with(std::string(ASSET_ORIGIN) + "/") || uri == ASSET_ORIGIN;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own) {
        webkit_policy_decision_use(decision);
        return true;
    }

    // Nothing else is ever shown in the window. A link that asks for a new window, or is
    // clicked with Ctrl or Shift, goes to the system browser when the scope allows it.
    if (opener_enabled && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_get_mouse_button(action) == 1) {
        guint modifiers = webkit_navigation_action_get_modifiers(action);
        bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        bool ctrl_or_shift = modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
        bool meta_or_alt = modifiers & (GDK_META_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
        bool scheme_ok = uri.starts_with("http://") || uri.starts_with("https://") || uri.starts_with("mailto:") ||
                         uri.starts_with("tel:");
        if ((new_window || ctrl_or_shift) && !meta_or_alt && scheme_ok && check_open_url(config.permissions, uri)) {
            (void)open_with_system(uri);
        }
    }
    webkit_policy_decision_ignore(decision);
    return true;
}

void Shell::Impl::create_window() {
    const auto& settings_window = config.window;
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), settings_window.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), settings_window.width, settings_window.height);
    GdkGeometry hints{};
    hints.min_width = settings_window.min_width;
    hints.min_height = settings_window.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_role(GTK_WINDOW(window), settings_window.label.c_str());

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation",
                                        config.automation ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    if (g_getenv("VELLORAN_CONSOLE_TO_STDOUT")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) -> gboolean {
                         return static_cast<Impl*>(data)->decide_policy(decision, type);
                     }),
                     this);
    g_signal_connect(view, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                     nullptr);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* impl = static_cast<Impl*>(data);
                         impl->window = nullptr;
                         impl->view = nullptr;
                         gtk_main_quit();
                     }),
                     this);
    webkit_web_view_load_uri(view, (std::string(ASSET_ORIGIN) + "/index.html").c_str());
}

int Shell::run() {
    Impl& impl = *m_impl;
    auto data_dir = app_data_dir(impl.config.identifier);
    std::string web_data, web_cache;
    if (data_dir && ensure_private_dir(*data_dir)) web_data = (*data_dir / "webview").string();
    const char* cache_home = g_get_user_cache_dir();
    if (cache_home) web_cache = (std::filesystem::path(cache_home) / impl.config.identifier).string();

    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", web_data.empty() ? nullptr : web_data.c_str(), "base-cache-directory",
        web_cache.empty() ? nullptr : web_cache.c_str(), nullptr);
    impl.context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    webkit_web_context_set_cache_model(impl.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (!g_getenv("VELLORAN_NO_WEB_SANDBOX")) webkit_web_context_set_sandbox_enabled(impl.context, TRUE);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl.context);
    for (const char* scheme : {ASSET_SCHEME, IPC_SCHEME}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(
        impl.context, ASSET_SCHEME,
        [](WebKitURISchemeRequest* request, gpointer data) { static_cast<Impl*>(data)->serve_asset(request); }, &impl,
        nullptr);
    webkit_web_context_register_uri_scheme(
        impl.context, IPC_SCHEME,
        [](WebKitURISchemeRequest* request, gpointer data) { static_cast<Impl*>(data)->serve_ipc(request); }, &impl,
        nullptr);

    if (impl.config.automation) {
        webkit_web_context_set_automation_allowed(impl.context, TRUE);
        g_signal_connect(impl.context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                             auto* self = static_cast<Impl*>(data);
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, self->config.product_name.c_str());
                             webkit_application_info_set_version(info, 0, 11, 4);
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                                                  return static_cast<Impl*>(data)->view;
                                              }),
                                              data);
                         }),
                         &impl);
    }

    impl.create_window();
    if (impl.setup) impl.setup();
    gtk_main();
    return impl.exit_code;
}

bool Shell::has_main_window() const { return m_impl->window != nullptr; }

bool Shell::show_main() {
    if (!m_impl->window) return false;
    gtk_widget_show(m_impl->window);
    return true;
}

bool Shell::focus_main() {
    if (!m_impl->window) return false;
    gtk_window_present(GTK_WINDOW(m_impl->window));
    if (m_impl->view) gtk_widget_grab_focus(GTK_WIDGET(m_impl->view));
    return true;
}

bool Shell::unminimize_main() {
    if (!m_impl->window) return false;
    gtk_window_deiconify(GTK_WINDOW(m_impl->window));
    return true;
}

std::optional<bool> Shell::main_visible() {
    if (!m_impl->window) return std::nullopt;
    return gtk_widget_get_visible(m_impl->window) != FALSE;
}

void Shell::emit(std::string_view event, const Json& payload) {
    Impl& impl = *m_impl;
    if (!impl.view) return;
    bool listened = false;
    for (const auto& [id, name] : impl.listeners) listened |= name == event;
    if (!listened) return;
    // The payload goes to the page as an argument value, never as script text.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    std::string event_name(event);
    std::string payload_json = dump_json(payload);
    g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(event_name.c_str()));
    g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    webkit_web_view_call_async_javascript_function(
        impl.view, "if (typeof window.__velloranIpcEvent === 'function') window.__velloranIpcEvent(event, payload);", -1,
        g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vl::shell
