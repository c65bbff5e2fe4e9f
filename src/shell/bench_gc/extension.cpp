// Loaded into the web process only when the program runs for a benchmark (VELLORAN_BENCH_GC, see
// shell/bench_gc.h): answers the host's message of that name with a full collection of the page's
// JavaScript garbage, done before the reply, which carries the engine's heap figures as JSON.

#include <JavaScriptCore/JSBase.h>
#include <JavaScriptCore/JSStringRef.h>
#include <JavaScriptCore/JSValueRef.h>
#include <string>
#include <webkit2/webkit-web-extension.h>

// Exported by JavaScriptCore, declared only in its private headers.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);
extern "C" JSObjectRef JSGetMemoryUsageStatistics(JSContextRef context);  // heapSize, objectTypeCounts, ...

namespace {

constexpr const char* MESSAGE = "bench.collect_garbage";

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), MESSAGE) != 0) return FALSE;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
    G_GNUC_END_IGNORE_DEPRECATIONS
    JSSynchronousGarbageCollectForDebugging(context);
    std::string text = "null";
    if (JSStringRef json = JSValueCreateJSONString(context, JSGetMemoryUsageStatistics(context), 0, nullptr)) {
        text.assign(JSStringGetMaximumUTF8CStringSize(json), '\0');
        text.resize(JSStringGetUTF8CString(json, text.data(), text.size()) - 1);
        JSStringRelease(json);
    }
    webkit_user_message_send_reply(message, webkit_user_message_new(MESSAGE, g_variant_new_string(text.c_str())));
    return TRUE;
}

void on_page(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page), nullptr);
}
