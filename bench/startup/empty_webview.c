/* The peer for the start-up benchmarks: a GTK window with an empty WebKit view.
 *
 *   bench-empty-webview [--sandbox] [--shown-by-page]
 *
 * By default the window is shown at once. With --sandbox its web process runs in WebKit's sandbox,
 * as the program's does. With --shown-by-page the window starts hidden (realized, so the page is
 * laid out at its size) and is shown when its page asks, on the turn after its script ran, as the
 * program's page asks for its own window. Both together are the fair peer of the program.
 *
 * Started by the frames helper (VELLORAN_EXEC_NS set), it writes the program's own host start-up
 * marks that it has a step for, on the same time line ("start-mark <name> <ms since exec>"). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static void start_mark(const char* name) {
    const char* exec_ns = getenv("VELLORAN_EXEC_NS");
    if (!exec_ns) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    double ms = (now.tv_sec * 1e9 + now.tv_nsec - strtod(exec_ns, NULL)) / 1e6;
    fprintf(stderr, "start-mark %s %.1f\n", name, ms);
}

static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    static const char* names[] = {"load-started", "load-redirected", "load-committed", "load-finished"};
    start_mark(names[event]);
}

static const char* PAGE = "<!doctype html><title>empty</title>";
static const char* PAGE_THAT_ASKS =
    "<!doctype html><title>empty</title>"
    "<script>setTimeout(() => window.webkit.messageHandlers.show.postMessage(null), 0)</script>";

static void show_asked(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer window) {
    (void)manager;
    (void)result;
    start_mark("show");
    gtk_widget_show(GTK_WIDGET(window));
}

int main(int argc, char** argv) {
    start_mark("main");
    gtk_init(&argc, &argv);
    start_mark("display");
    gboolean sandbox = FALSE, shown_by_page = FALSE;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--sandbox") == 0) sandbox = TRUE;
        else if (strcmp(argv[i], "--shown-by-page") == 0) shown_by_page = TRUE;
        else {
            g_printerr("usage: %s [--sandbox] [--shown-by-page]\n", argv[0]);
            return 2;
        }
    }
    if (sandbox) webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "EmptyWebView");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
    if (shown_by_page) {
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
        g_signal_connect(manager, "script-message-received::show", G_CALLBACK(show_asked), window);
        webkit_user_content_manager_register_script_message_handler(manager, "show");
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), PAGE_THAT_ASKS, NULL);
        gtk_widget_show(view);
        gtk_widget_realize(window);
    } else {
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), PAGE, NULL);
        gtk_widget_show_all(window);
    }
    start_mark("load-called");
    gtk_main();
    return 0;
}
