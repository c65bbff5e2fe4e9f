#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "base/paths.h"
#include "shell/asset_protocol.h"
#include "shell/bench_gc.h"
#include "shell/deep_links.h"
#include "shell/events.h"
#include "shell/ipc_endpoint.h"
#include "shell/navigation_policy.h"
#include "shell/scheme_request.h"
#include "shell/single_instance.h"
#include "shell/start_marks.h"

namespace vl::shell {

bool init_display() {
    int argc = 1;
    char program[] = "velloran";
    char* argv_storage[] = {program, nullptr};
    char** argv = argv_storage;
    return gtk_init_check(&argc, &argv);
}

struct Shell::Impl {
    Impl(ShellConfig shell_config, std::vector<std::string> shell_args)
        : config(std::move(shell_config)),
          args(std::move(shell_args)),
          csp_header(compose_csp(config.csp, config.assets.script_hashes)),
          ipc(config.permissions, config.window.label, states) {}

    ShellConfig config;
    std::vector<std::string> args;
    StateRegistry states;
    std::string csp_header;
    IpcEndpoint ipc;
    std::shared_ptr<DecodedAssets> decoded = std::make_shared<DecodedAssets>(config.assets);
    Events events;
    std::function<void()> setup;

    std::unique_ptr<SingleInstance> single_instance;
    std::vector<std::string> current_links;
    bool deep_links_enabled = false;
    OutsideLinks outside_links = OutsideLinks::Ignored;

    WebKitWebContext* context = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    int exit_code = 0;
    bool marks_reported = false;
    // When the web process last ended by itself, for telling a crash from a crash loop.
    std::optional<gint64> last_crash_us;

    // Closing the window: it goes from the screen at once, and the program ends once the page has
    // finished what it must (writing unsaved edits), or after a bound when the page does not answer.
    struct Closing {
        Impl* impl;
        guint timeout = 0;
    };
    Closing* closing = nullptr;
    // When the user closed the window: the page's work and the web view's own end within one bound.
    gint64 close_started_us = 0;

    void create_window();
    void recover_page(WebKitWebProcessTerminationReason reason);
    void close_after_page();
    static void finish_close(Closing* state);
    void release_web_view();
};

namespace {
// How long a closing window waits for the page at the most. The page's work is writing a row or
// two to the local database, which a busy machine can slow to seconds: ending sooner loses edits.
constexpr guint CLOSE_WAIT_MS = 15000;

struct ProcessStat {
    std::string name;
    char state = 0;
    long parent = 0;
};

// A process's name, state and parent from /proc; none once it is gone. The name may hold spaces
// and brackets, so it ends at the last ')'.
std::optional<ProcessStat> process_stat(const std::filesystem::path& dir) {
    std::ifstream file(dir / "stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    ProcessStat stat{line.substr(open + 1, close - open - 1)};
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &stat.state, &stat.parent) != 2) return std::nullopt;
    return stat;
}

bool process_running(pid_t pid) {
    auto stat = process_stat("/proc/" + std::to_string(pid));
    return stat && stat->state != 'Z';
}

// The running processes this program started whose names begin with `name`.
std::vector<pid_t> child_processes(std::string_view name) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        auto stat = process_stat(entry.path());
        if (stat && stat->parent == getpid() && stat->state != 'Z' && stat->name.starts_with(name)) {
            found.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
        }
    }
    return found;
}

// A web process that ends again this soon after a reload is not reloaded once more.
constexpr gint64 CRASH_LOOP_US = 60 * G_USEC_PER_SEC;

// Shown in place of the page when it keeps ending: plain text, nothing that runs.
constexpr const char* STOPPED_PAGE = R"(<!doctype html><html><head><meta charset="utf-8"><title>Velloran</title>
<style>body{font:15px system-ui,sans-serif;margin:0;display:grid;place-items:center;height:100vh;background:#f6f6f7;color:#222}
@media (prefers-color-scheme:dark){body{background:#1c1c1f;color:#e6e6e6}}main{max-width:32rem;padding:2rem}h1{font-size:1.3rem}</style>
</head><body><main data-testid="window-stopped"><h1>Velloran stopped working</h1>
<p>The window stopped unexpectedly twice in a short time, so it was not reloaded again.</p>
<p>Your saved work is kept. Close the window and start Velloran again.</p></main></body></html>)";
}  // namespace

// The web process ended (it crashed or ran out of memory) and the window would keep its last
// frame for ever: start the page again, as at a start, and let it tell the user. A second end
// soon after shows a plain page instead, so a page that ends at once is not reloaded in a loop.
void Shell::Impl::recover_page(WebKitWebProcessTerminationReason reason) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !view) return;
    if (closing) return finish_close(closing);
    gint64 now = g_get_monotonic_time();
    bool looping = last_crash_us && now - *last_crash_us < CRASH_LOOP_US;
    last_crash_us = now;
    std::fprintf(stderr, "web process ended (%s)%s\n",
                 reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed",
                 looping ? "; not reloaded again" : "; reloading the page");
    if (looping) {
        webkit_web_view_load_html(view, STOPPED_PAGE, (std::string(ASSET_ORIGIN) + "/stopped").c_str());
    } else {
        // The page reads "recovered" at its start and says what happened.
        webkit_web_view_load_uri(view, (std::string(ASSET_ORIGIN) + "/index.html?recovered").c_str());
    }
    if (window) gtk_widget_show(window);
}

void Shell::Impl::close_after_page() {
    gtk_widget_hide(window);
    close_started_us = g_get_monotonic_time();
    closing = new Closing{this};
    closing->timeout = g_timeout_add(CLOSE_WAIT_MS, +[](gpointer data) -> gboolean {
        auto* state = static_cast<Closing*>(data);
        state->timeout = 0;
        finish_close(state);
        return G_SOURCE_REMOVE;
    }, closing);
    webkit_web_view_call_async_javascript_function(
        view, "return window.__vlBeforeClose ? await window.__vlBeforeClose() : null;", -1, nullptr, nullptr, nullptr,
        nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                g_object_unref(value);
            }
            auto* state = static_cast<Closing*>(data);
            if (state->impl) finish_close(state);
            delete state;
        },
        closing);
}

// The web view keeps the page's local storage (the open tabs, the settings) in its network process,
// which writes the last of it when the program lets go of it, and which ends itself when the user's
// session bus goes. A program that ended first left that process writing on its own, and a session
// ending just after (on a busy machine, or a test's end) lost what the page had stored last. So the
// web context goes first, and the program ends after that process, within the close's bound.
void Shell::Impl::release_web_view() {
    auto writers = child_processes("WebKitNetwork");
    g_clear_object(&context);
    const gint64 deadline =
        (close_started_us ? close_started_us : g_get_monotonic_time()) + gint64{CLOSE_WAIT_MS} * 1000;
    while (!writers.empty() && g_get_monotonic_time() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::erase_if(writers, [](pid_t pid) { return !process_running(pid); });
        if (!writers.empty()) g_usleep(10 * 1000);
    }
}

// Destroys the window once, whichever comes first: the page's answer or the wait's end. The state
// stays for the page's answer, which frees it.
void Shell::Impl::finish_close(Closing* state) {
    Impl* impl = state->impl;
    if (!impl) return;
    state->impl = nullptr;
    if (state->timeout) g_source_remove(state->timeout);
    state->timeout = 0;
    impl->closing = nullptr;
    if (impl->window) gtk_widget_destroy(impl->window);
}

Shell::Shell(ShellConfig config, std::vector<std::string> args)
    : m_impl(std::make_unique<Impl>(std::move(config), std::move(args))) {
    for (auto& op : m_impl->events.operations()) add_operation(std::string(op.name), op.mode, std::move(op.handler));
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
    if (bench_gc_enabled()) {
        // Answered once the web process has collected (its extension replies after the collection),
        // with the page's heap figures then.
        add_operation(std::string(BENCH_GC_COMMAND), RunMode::Immediate, [this](const Call& call) {
            if (!m_impl->view) return call.reject("window not found");
            auto* responder = new std::shared_ptr<Responder>(call.responder);
            webkit_web_view_send_message_to_page(
                m_impl->view, webkit_user_message_new(BENCH_GC_COMMAND.data(), nullptr), nullptr,
                +[](GObject* view, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<std::shared_ptr<Responder>> answer(static_cast<std::shared_ptr<Responder>*>(data));
                    GError* error = nullptr;
                    WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error);
                    if (reply) {
                        // The page's heap figures after the collection, as the extension gives them.
                        GVariant* stats = webkit_user_message_get_parameters(reply);
                        Json figures = stats && g_variant_is_of_type(stats, G_VARIANT_TYPE_STRING)
                                           ? Json::parse(g_variant_get_string(stats, nullptr), nullptr, false)
                                           : Json();
                        g_object_unref(reply);
                        (*answer)->resolve(figures.is_discarded() ? Json() : figures);
                    } else {
                        (*answer)->reject(error ? error->message : "no reply from the web process");
                        g_clear_error(&error);
                    }
                },
                responder);
        });
    }
}

Shell::~Shell() = default;

const ShellConfig& Shell::config() const { return m_impl->config; }
const std::vector<std::string>& Shell::args() const { return m_impl->args; }
StateRegistry& Shell::states() { return m_impl->states; }

void Shell::add_operation(std::string name, RunMode mode, CommandHandler handler) {
    m_impl->ipc.add_operation(std::move(name), mode, std::move(handler));
}

void Shell::set_command_handler(std::function<bool(const Call&)> dispatch) {
    m_impl->ipc.set_dispatch(std::move(dispatch));
}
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
    m_impl->outside_links = OutsideLinks::OpenedInBrowser;
    add_operation("opener.open_url", RunMode::Immediate, [impl = m_impl.get()](const Call& call) {
        auto url = call.args.is_object() ? call.args.value("url", Json()) : Json();
        if (!url.is_string()) return call.reject("opener.open_url needs a url");
        auto text = url.get<std::string>();
        auto allowed = check_open_url(impl->config.permissions, text);
        if (!allowed) return call.reject(allowed.message());
        auto opened = open_with_system(*allowed);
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
                         auto* impl = static_cast<Impl*>(data);
                         return decide_navigation(decision, type, impl->outside_links, impl->config.permissions);
                     }),
                     this);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                         static_cast<Impl*>(data)->recover_page(reason);
                     }),
                     this);
    g_signal_connect(view, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                     nullptr);
    // WebKit leaves undo and redo keys to the program that embeds it: text fields get them here, once
    // the page has had the key and left it alone (code editors take their own).
    g_signal_connect_after(view, "key-press-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* event, gpointer) -> gboolean {
                               const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
                               if (gdk_keyval_to_lower(event->keyval) != GDK_KEY_z) return FALSE;
                               const char* command = mods == GDK_CONTROL_MASK ? WEBKIT_EDITING_COMMAND_UNDO
                                                     : mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) ? WEBKIT_EDITING_COMMAND_REDO
                                                                                                   : nullptr;
                               if (!command) return FALSE;
                               webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(widget), command);
                               return TRUE;
                           }),
                           nullptr);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* impl = static_cast<Impl*>(data);
                         if (!impl->view) return FALSE;
                         if (!impl->closing) impl->close_after_page();
                         return TRUE;
                     }),
                     this);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* impl = static_cast<Impl*>(data);
                         impl->window = nullptr;
                         impl->view = nullptr;
                         if (impl->closing) finish_close(impl->closing);
                         gtk_main_quit();
                     }),
                     this);
    if (start_marks_enabled()) {
        g_signal_connect(view, "load-changed", G_CALLBACK((+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                             static const char* names[] = {"load-started", "load-redirected", "load-committed", "load-finished"};
                             start_mark(names[event]);
                         })), nullptr);
    }
    webkit_web_view_load_uri(view, (std::string(ASSET_ORIGIN) + "/index.html").c_str());
    // The window is hidden until the page shows it, but realized now: the page is laid out at the
    // window's size from its start, not at none, and its first screen needs no second layout.
    gtk_widget_realize(window);
    start_mark("load-called");
}

int Shell::run() {
    Impl& impl = *m_impl;
    // While the web process starts, the page's files are made ready.
    DecodedAssets::decode_page_in_background(impl.decoded);
    auto data_dir = app_data_dir(impl.config.identifier);
    std::string web_data, web_cache;
    if (data_dir && ensure_private_dir(*data_dir)) web_data = (*data_dir / "webview").string();
    const char* cache_home = g_get_user_cache_dir();
    if (cache_home) web_cache = (std::filesystem::path(cache_home) / impl.config.identifier).string();

    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", web_data.empty() ? nullptr : web_data.c_str(), "base-cache-directory",
        web_cache.empty() ? nullptr : web_cache.c_str(), nullptr);
    impl.context = webkit_web_context_new_with_website_data_manager(data_manager);
    if (bench_gc_enabled()) webkit_web_context_set_web_extensions_directory(impl.context, VL_BENCH_EXTENSIONS_DIR);
    g_object_unref(data_manager);
    // The smallest model that keeps a memory cache: without one, what the page preloads (its faces,
    // the scripts its entry imports) is read from the host a second time when it is used.
    webkit_web_context_set_cache_model(impl.context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    if (!g_getenv("VELLORAN_NO_WEB_SANDBOX")) webkit_web_context_set_sandbox_enabled(impl.context, TRUE);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl.context);
    for (const char* scheme : {ASSET_SCHEME, IPC_SCHEME}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(
        impl.context, ASSET_SCHEME,
        [](WebKitURISchemeRequest* request, gpointer data) {
            auto* self = static_cast<Impl*>(data);
            serve_asset(request, self->config.assets, *self->decoded, self->csp_header);
        },
        &impl, nullptr);
    webkit_web_context_register_uri_scheme(
        impl.context, IPC_SCHEME,
        [](WebKitURISchemeRequest* request, gpointer data) {
            auto* self = static_cast<Impl*>(data);
            self->ipc.serve(request, self->view);
        },
        &impl, nullptr);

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
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer shell) -> WebKitWebView* {
                                                  return static_cast<Impl*>(shell)->view;
                                              }),
                                              data);
                         }),
                         &impl);
    }

    start_mark("web-context");
    impl.create_window();
    if (impl.setup) impl.setup();
    g_idle_add(+[](gpointer) -> gboolean { start_mark("loop"); return G_SOURCE_REMOVE; }, nullptr);
    gtk_main();
    impl.release_web_view();
    return impl.exit_code;
}

bool Shell::has_main_window() const { return m_impl->window != nullptr; }

namespace {
// The page's own marks and paints on the start-up marks' time line, read a while after the window
// was first shown.
void report_page_marks(WebKitWebView* view) {
    std::string script = "(() => { const base = performance.timeOrigin - " + std::to_string(exec_epoch_ms()) + R"(;
        const out = [["page", 0]];
        const nav = performance.getEntriesByType("navigation")[0];
        if (nav) for (const key of ["responseEnd", "domInteractive", "domContentLoadedEventEnd", "loadEventEnd"]) out.push(["nav." + key, nav[key]]);
        for (const e of [...performance.getEntriesByType("mark"), ...performance.getEntriesByType("paint")]) out.push([e.name, e.startTime]);
        return out.map(([n, t]) => "start-mark page:" + n + " " + (base + t).toFixed(1)).join("\n") + "\n";
      })())";
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                std::fprintf(stderr, "page marks: %s\n", error ? error->message : "no answer");
                g_clear_error(&error);
                return;
            }
            char* text = jsc_value_to_string(value);
            std::fputs(text, stderr);
            g_free(text);
            g_object_unref(value);
        },
        nullptr);
}
}  // namespace

// A closing window stays off the screen: only its page is still finishing.
bool Shell::show_main() {
    if (!m_impl->window || m_impl->closing) return false;
    if (start_marks_enabled() && !m_impl->marks_reported) {
        m_impl->marks_reported = true;
        start_mark("show");
        g_timeout_add(1500, +[](gpointer data) -> gboolean {
            auto* impl = static_cast<Impl*>(data);
            if (impl->view) report_page_marks(impl->view);
            return G_SOURCE_REMOVE;
        }, m_impl.get());
    }

    gtk_widget_show(m_impl->window);
    return true;
}

bool Shell::focus_main() {
    if (!m_impl->window || m_impl->closing) return false;
    gtk_window_present(GTK_WINDOW(m_impl->window));
    if (m_impl->view) gtk_widget_grab_focus(GTK_WIDGET(m_impl->view));
    return true;
}

bool Shell::unminimize_main() {
    if (!m_impl->window || m_impl->closing) return false;
    gtk_window_deiconify(GTK_WINDOW(m_impl->window));
    return true;
}

std::optional<bool> Shell::main_visible() {
    if (!m_impl->window) return std::nullopt;
    return gtk_widget_get_visible(m_impl->window) != FALSE;
}

void Shell::emit(std::string_view event, const Json& payload) { m_impl->events.emit(m_impl->view, event, payload); }

}  // namespace vl::shell
