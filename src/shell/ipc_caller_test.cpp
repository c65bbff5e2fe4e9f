// Who reaches a command through the IPC endpoint, with real WebKit views on an X display of the
// test's own: the main view showing our page does; a second view showing the same page does not,
// nor does our page inside a frame of a page of another origin (its calls carry our Origin, but
// the view shows the other page). The window's navigation policy keeps other pages out of the
// program's window; these checks hold even if one got in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "shell/ipc_endpoint.h"
#include "shell/scheme_request.h"

extern char** environ;

namespace vl::shell {
namespace {

constexpr std::string_view ALLOWED[] = {"probe"};
const PermissionSet PERMISSIONS{ALLOWED, "main", {}};

// Our page: calls the command once.
constexpr std::string_view PAGE =
    R"(<!doctype html><script>fetch("ipc://localhost/probe", { method: "POST", body: "{}" });</script>)";

// Xvfb for the toolkit, for the rest of the process.
bool toolkit_on_own_display() {
    static bool ready = [] {
        int out[2];
        if (pipe(out) != 0) return false;
        std::string fd = std::to_string(out[1]);
        const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen", "0",
                              "800x600x24", "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        int spawned = posix_spawnp(&pid, "Xvfb", &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) return false;
        close(out[1]);
        std::string display = ":";
        for (char c; read(out[0], &c, 1) == 1 && c != '\n';) display += c;
        close(out[0]);
        static pid_t server = pid;
        std::atexit([] { kill(server, SIGTERM), waitpid(server, nullptr, 0); });
        setenv("DISPLAY", display.c_str(), 1);
        return display.size() > 1 && gtk_init_check(nullptr, nullptr);
    }();
    return ready;
}

struct Views {
    std::string label = "main";
    StateRegistry states;
    IpcEndpoint endpoint{PERMISSIONS, label, states};
    int served = 0;  // requests the endpoint has answered
    int ran = 0;     // calls that reached the command
    WebKitWebContext* context = webkit_web_context_new();
    WebKitWebView* main_view = nullptr;
    WebKitWebView* other_view = nullptr;
    SoupServer* outside = soup_server_new(nullptr, nullptr);
    std::string outside_url;

    Views() {
        endpoint.add_operation("probe", RunMode::Immediate, [this](const Call& call) {
            ++ran;
            call.resolve(nullptr);
        });
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        for (const char* scheme : {ASSET_SCHEME, IPC_SCHEME}) {
            webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
            webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
        }
        webkit_web_context_register_uri_scheme(
            context, ASSET_SCHEME,
            [](WebKitURISchemeRequest* request, gpointer) {
                finish_request(request, 200, "text/html", std::string(PAGE), {});
            },
            nullptr, nullptr);
        webkit_web_context_register_uri_scheme(
            context, IPC_SCHEME,
            [](WebKitURISchemeRequest* request, gpointer data) {
                auto* self = static_cast<Views*>(data);
                self->endpoint.serve(request, self->main_view);
                ++self->served;
            },
            this, nullptr);
        main_view = view_in_window();
        other_view = view_in_window();

        // Another origin's page, showing ours in a frame.
        soup_server_add_handler(
            outside, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
                static const char html[] = R"(<!doctype html><iframe src="app://localhost/page.html"></iframe>)";
                soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, html, sizeof html - 1);
                soup_server_message_set_status(message, 200, nullptr);
            },
            nullptr, nullptr);
        GError* error = nullptr;
        if (soup_server_listen_local(outside, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
            GSList* uris = soup_server_get_uris(outside);
            char* base = g_uri_to_string(static_cast<GUri*>(uris->data));
            outside_url = std::string(base) + "outside.html";
            g_free(base);
            g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        }
        g_clear_error(&error);
    }

    WebKitWebView* view_in_window() {
        auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
        GtkWidget* window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show_all(window);
        return view;
    }

    // Loads `uri` in `view` and waits for its one call to be answered.
    void call_from(WebKitWebView* view, const std::string& uri) {
        int expected = served + 1;
        webkit_web_view_load_uri(view, uri.c_str());
        gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        while (served < expected && g_get_monotonic_time() < deadline) {
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
        }
        ASSERT_EQ(served, expected) << "no call came from " << uri;
        // The answer goes out on the main loop.
        for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    }
};

TEST(IpcCaller, OnlyTheMainViewShowingOurPageReachesACommand) {
    ASSERT_TRUE(toolkit_on_own_display()) << "WebKit needs an X server: Xvfb";
    Views views;
    ASSERT_FALSE(views.outside_url.empty());

    views.call_from(views.main_view, "app://localhost/page.html");
    EXPECT_EQ(views.ran, 1) << "our page in the main view";

    views.call_from(views.other_view, "app://localhost/page.html");
    EXPECT_EQ(views.ran, 1) << "our page in a second view";

    views.call_from(views.main_view, views.outside_url);
    EXPECT_EQ(views.ran, 1) << "our page framed by " << views.outside_url;

    views.call_from(views.main_view, "app://localhost/page.html");
    EXPECT_EQ(views.ran, 2) << "our page in the main view again";
}

}  // namespace
}  // namespace vl::shell
