/*
 * Reads the path out of an address on the shell's schemes and turns a body into a finished WebKit
 * response. The string overload of finish_request moves its body into a shared pointer and calls
 * the other, which streams the bytes without copying them and sets the status and headers.
 */
#include "shell/scheme_request.h"

#include <libsoup/soup.h>

#include "shell/answer_stream.h"

namespace vl::shell {

std::string request_path(const char* uri, std::string_view scheme) {
    std::string_view text(uri ? uri : "");
    std::string prefix = std::string(scheme) + "://localhost";
    if (!text.starts_with(prefix)) return {};
    text.remove_prefix(prefix.size());
    text = text.substr(0, text.find_first_of("?#"));
    return text.empty() ? "/" : std::string(text);
}

void finish_request(WebKitURISchemeRequest* request, unsigned status, std::string_view content_type, std::string body,
                    const HeaderList& extra_headers) {
    finish_request(request, status, content_type, std::make_shared<const std::string>(std::move(body)), extra_headers);
}

void finish_request(WebKitURISchemeRequest* request, unsigned status, std::string_view content_type,
                    std::shared_ptr<const std::string> body, const HeaderList& extra_headers) {
    using Held = std::shared_ptr<const std::string>;
    // The bytes only borrow the string's memory, so this heap-held pointer keeps it alive until
    // their last reference goes and the free function deletes it.
    auto* held = new Held(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        (*held)->data(), (*held)->size(), [](gpointer data) { delete static_cast<Held*>(data); }, held);
    GInputStream* stream = answer_stream_new(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    g_bytes_unref(bytes);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // With our own headers set, WebKit takes the content type from them only.
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
    // Replacing, not appending, lets an extra header override the content type set above.
    for (const auto& [name, value] : extra_headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
    // The response takes ownership of the headers, so they are not freed here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace vl::shell
