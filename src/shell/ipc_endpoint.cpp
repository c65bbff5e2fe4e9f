/*
 * Takes a page's request from address to answer. IpcEndpoint::serve answers preflights itself,
 * then derives the command name, checks the caller and permissions, parses the arguments, and runs
 * a registered operation or else the dispatch function. An IpcResponder travels with the call, so
 * a handler may answer later and from another thread, while WebKit's request is finished on the
 * main loop.
 */
#include "shell/ipc_endpoint.h"

#include <atomic>

#include <libsoup/soup.h>

#include "base/args.h"
#include "base/task_pool.h"
#include "http/url.h"
#include "shell/scheme_request.h"
#include "shell/shell.h"

namespace vl::shell {
namespace {

HeaderList cors_headers() {
    return {{"Access-Control-Allow-Origin", ASSET_ORIGIN},
            {"Access-Control-Allow-Methods", "POST, OPTIONS"},
            {"Access-Control-Allow-Headers", "content-type"},
            {"Vary", "Origin"}};
}

// Answers an IPC call exactly once, from any thread; the request is finished on the main loop.
class IpcResponder final : public Responder {
public:
    explicit IpcResponder(WebKitURISchemeRequest* request)
        : m_request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}

    // Runs when the last holder lets go. A handler that dropped its call unanswered yields a 500
    // here, so the page's fetch does not wait for ever. The final unref is posted because this may
    // be any thread.
    ~IpcResponder() override {
        if (!m_done.exchange(true)) send(500, "text/plain; charset=utf-8", "The host gave no answer");
        auto* request = m_request;
        Shell::post([request] { g_object_unref(request); });
    }

    void resolve(Json value) override {
        // The exchange returns the old flag, so of several answers just the first is sent: after a
        // resolve, a later reject finds true and does nothing.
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
        // The posted task may run after this responder is gone, so it takes its own reference to
        // the request and copies the type's text.
        auto* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(m_request));
        Shell::post([request, status, type = std::string(type), body = std::move(body)]() mutable {
            finish_request(request, status, type, std::move(body), cors_headers());
            g_object_unref(request);
        });
    }

    WebKitURISchemeRequest* m_request;
    std::atomic<bool> m_done{false};
};

std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    // A request without a body gives an empty string, which is left to the argument parser to
    // judge.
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

// All three are kept as references and must outlive the endpoint; Shell::Impl declares its config
// and states before it for that.
IpcEndpoint::IpcEndpoint(const PermissionSet& permissions, const std::string& window_label, const StateRegistry& states)
    : m_permissions(permissions), m_window_label(window_label), m_states(states) {}

void IpcEndpoint::add_operation(std::string name, RunMode mode, CommandHandler handler) {
    // Registering a name again replaces the earlier operation.
    m_operations[std::move(name)] = Operation{mode, std::move(handler)};
}

void IpcEndpoint::set_dispatch(std::function<bool(const Call&)> dispatch) { m_dispatch = std::move(dispatch); }

void IpcEndpoint::serve(WebKitURISchemeRequest* request, WebKitWebView* main_view) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // A preflight runs no command, so it is answered before the caller is checked.
    if (method && std::string_view(method) == "OPTIONS") {
        finish_request(request, 204, "text/plain; charset=utf-8", "", cors_headers());
        return;
    }
    std::string name = http::percent_decode(request_path(webkit_uri_scheme_request_get_uri(request), IPC_SCHEME));
    if (name.starts_with("/")) name.erase(0, 1);

    // Who is calling: only our own page, in our own window, reaches host code.
    WebKitWebView* caller = webkit_uri_scheme_request_get_web_view(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    // Origin speaks for the frame that sent the call, the view's address for the top page, so our
    // page framed by another one passes the first test and fails the last.
    bool own =
        caller && caller == main_view && origin && std::string_view(origin) == ASSET_ORIGIN && is_own_page(caller);
    std::string label = caller == main_view ? m_window_label : std::string();

    auto responder = std::make_shared<IpcResponder>(request);
    // Checked before the body is read, so a refused call costs no parsing.
    if (auto allowed = check_call(m_permissions, name, label, own ? ContentOrigin::Embedded : ContentOrigin::Other);
        !allowed) {
        responder->reject(allowed.message());
        return;
    }

    auto args = args::read_call_args(name, read_body(request));
    if (!args) {
        responder->reject(args.message());
        return;
    }
    Call call{name, std::move(*args), label, &m_states, responder};

    // Operations win over a dispatched command of the same name.
    if (auto op = m_operations.find(name); op != m_operations.end()) {
        run_command(op->second.mode, op->second.handler, std::move(call));
        return;
    }
    // Dispatch gets the call by reference, so `responder` is still ours to reject an unknown name
    // with.
    if (!m_dispatch || !m_dispatch(call)) responder->reject(format("Command {} not found", name));
}

}  // namespace vl::shell
