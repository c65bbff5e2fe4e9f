#include "http/curl_client.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

#include <strings.h>

#include <curl/curl.h>

#include "base/format.h"
#include "base/unicode.h"

namespace vl::http {

std::string_view embedded_roots();

namespace {

// libcurl is opened when the first client is made, not when the program starts: with the TLS,
// LDAP, SSH and other libraries it brings, loading it cost every start about 30 ms before main,
// and a start that sends nothing needs none of it.
#define VL_CURL_FUNCTIONS(X)                                                                                   \
    X(global_init) X(easy_init) X(easy_cleanup) X(easy_reset) X(easy_setopt) X(easy_getinfo) X(easy_strerror) \
    X(slist_append) X(slist_free_all) X(multi_init) X(multi_cleanup) X(multi_add_handle)                     \
    X(multi_remove_handle) X(multi_perform) X(multi_poll) X(multi_wakeup) X(multi_info_read) X(multi_strerror)

struct Curl {
// The name declares a member here, so it takes no parentheses.
#define VL_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
    VL_CURL_FUNCTIONS(VL_CURL_MEMBER)
#undef VL_CURL_MEMBER
    bool loaded = false;
};

// The library's functions, opened and initialised once; `loaded` is false when it cannot be.
const Curl& curl() {
    static const Curl opened = [] {
        Curl out;
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) return out;
        bool found = true;
#define VL_CURL_FIND(name) found &= (out.name = reinterpret_cast<decltype(&::curl_##name)>(dlsym(library, "curl_" #name))) != nullptr;
        VL_CURL_FUNCTIONS(VL_CURL_FIND)
#undef VL_CURL_FIND
        out.loaded = found && out.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return out;
    }();
    return opened;
}

const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// libcurl reads the proxy variables itself, but only `http_proxy` in lower case for http. The
// upper-case form counts too, except in a CGI environment (REQUEST_METHOD set), where neither
// is trusted because a request header can set it.
std::optional<std::string> http_proxy_override(std::string_view url) {
    if (!url.starts_with("http:")) return std::nullopt;
    if (env("REQUEST_METHOD")) {
        if (const char* all = env("all_proxy") ? env("all_proxy") : env("ALL_PROXY")) return std::string(all);
        return std::string();  // no proxy
    }
    if (env("http_proxy")) return std::nullopt;
    if (const char* upper = env("HTTP_PROXY")) return std::string(upper);
    return std::nullopt;
}

bool proxy_configured() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        if (env(name)) return true;
    }
    return false;
}

// The first libcurl call of an exchange that did not do its part: an option refused, a header
// line not added, a handle not taken, a detail not reported. It is kept and ends the send.
struct FirstFailure {
    FailureCategory category = FailureCategory::Building;
    std::string text;  // "<what was called>: <libcurl's reason>"; empty while every call succeeded

    explicit operator bool() const { return !text.empty(); }
    void note(FailureCategory what_failed, std::string_view call, const char* reason) {
        if (!text.empty()) return;
        category = what_failed;
        text = format("{}: {}", call, reason);
    }
};

// curl_easy_getinfo, checked: false, with the failure noted, when libcurl cannot say.
template <class T>
bool get_info(CURL* easy, CURLINFO info, const char* name, T* out, FirstFailure& failure) {
    CURLcode code = curl().easy_getinfo(easy, info, out);
    if (code == CURLE_OK) return true;
    failure.note(FailureCategory::Other, name, curl().easy_strerror(code));
    return false;
}

#define VL_GET_INFO(easy, info, out, failure) get_info(easy, info, #info, out, failure)

struct Callbacks {
    const ExchangeSettings* settings = nullptr;
    CURL* easy = nullptr;
    FirstFailure* failure = nullptr;
    bool stopped = false;
    // The final response's head has ended: its blank line came after a final (not 1xx) status.
    bool head_done = false;
    // A trailer line came, which libcurl hands over as a header line behind the whole body.
    bool trailer = false;
    // This side sent bytes after the last bytes that libcurl handed on from the response.
    bool sent_since_last_in = false;
    // The final head's largest Content-Length, unless a Transfer-Encoding overrides it.
    std::optional<std::uint64_t> announced;
    bool transfer_encoding = false;
    std::uint64_t body_bytes = 0;
};

bool is_blank_line(std::string_view line) { return line == "\r\n" || line == "\n"; }

// Notes what a line of a response head says about the body's length. A repeated or listed
// Content-Length counts with its largest value: a body shorter than any of them is cut short.
void note_length(Callbacks& callbacks, std::string_view line) {
    if (line.starts_with("HTTP/")) {
        callbacks.announced.reset();
        callbacks.transfer_encoding = false;
        return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    auto name = line.substr(0, colon);
    if (name.size() == 17 && strncasecmp(name.data(), "transfer-encoding", 17) == 0) callbacks.transfer_encoding = true;
    if (name.size() != 14 || strncasecmp(name.data(), "content-length", 14) != 0) return;
    auto values = line.substr(colon + 1);
    while (!values.empty()) {
        auto comma = values.find(',');
        auto value = trim_unicode_white_space(values.substr(0, comma));
        std::uint64_t length = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (error == std::errc() && end == value.data() + value.size()) {
            callbacks.announced = std::max(callbacks.announced.value_or(0), length);
        }
        values = comma == std::string_view::npos ? std::string_view() : values.substr(comma + 1);
    }
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* callbacks = static_cast<Callbacks*>(user);
    std::string_view line(data, size * count);
    if (callbacks->head_done) {
        // Trailers are not part of the answer, and the body has ended when they come: nothing
        // more is read.
        if (is_blank_line(line)) return line.size();
        callbacks->trailer = true;
        return 0;
    }
    if (!callbacks->settings->on_header_line(line)) {
        callbacks->stopped = true;
        return 0;
    }
    if (is_blank_line(line)) {
        long status = 0;
        if (!VL_GET_INFO(callbacks->easy, CURLINFO_RESPONSE_CODE, &status, *callbacks->failure)) return 0;
        callbacks->head_done = is_final_status(status);
    } else {
        note_length(*callbacks, line);
    }
    return line.size();
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto* callbacks = static_cast<Callbacks*>(user);
    callbacks->body_bytes += size * count;
    if (!callbacks->settings->on_body(std::string_view(data, size * count))) {
        callbacks->stopped = true;
        return 0;
    }
    return size * count;
}

// Watches what goes out after the response head. libcurl can end an HTTP/2 transfer as a
// success when the connection fails in the middle of the response: a malformed frame from the
// server makes it answer with GOAWAY and treat the end of the session as the end of the
// stream. What remains visible is that this side sent something after the last response bytes,
// and that the connection was not kept.
int on_debug(CURL*, curl_infotype type, char*, size_t, void* user) {
    auto* callbacks = static_cast<Callbacks*>(user);
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN) {
        callbacks->sent_since_last_in = false;
    } else if (type == CURLINFO_SSL_DATA_OUT && callbacks->head_done) {
        callbacks->sent_since_last_in = true;
    }
    return 0;
}

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
    auto* callbacks = static_cast<Callbacks*>(user);
    long got = callbacks->settings->read_body(buffer, size * count);
    return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
}

bool is_tls_code(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR: case CURLE_PEER_FAILED_VERIFICATION: case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: case CURLE_SSL_CACERT_BADFILE: case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: case CURLE_SSL_INVALIDCERTSTATUS: case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND: case CURLE_SSL_ENGINE_SETFAILED: case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED: case CURLE_USE_SSL_FAILED: case CURLE_SSL_CLIENTCERT:
        return true;
    default:
        return false;
    }
}

// Where an exchange stood when it failed: before anything was sent, while the request was sent
// or the response head read, or while the body was read.
enum class Stage { Unsent, Head, Body };

ClientFailure stage_failure(Stage stage, const std::string& url) {
    if (stage == Stage::Body) return {FailureCategory::Body, format("error reading a body from connection for url ({})", url), {}};
    return {FailureCategory::Sending, format("error sending request for url ({})", url), {}};
}

// libcurl's code, its error buffer and the OS error as the layers of one failure. The layer
// names carry the words the classification looks for ("dns error", "certificate", "tls").
ClientFailure describe_failure(CURLcode code, std::string_view error_buffer, long os_errno, const std::string& url,
                               Stage stage) {
    ClientFailure failure = stage_failure(stage, url);
    std::string detail = error_buffer.empty() ? curl().easy_strerror(code) : std::string(error_buffer);
    auto os_cause = [&] {
        if (os_errno == 0) return;
        failure.causes.push_back({std::strerror(static_cast<int>(os_errno)),
                                  os_errno == ETIMEDOUT ? CauseMark::IoTimedOut : CauseMark::None});
    };
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        failure.causes.push_back({"operation timed out", CauseMark::TimeLimit});
        failure.causes.push_back({detail});
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        failure.causes.push_back({"client error (Connect)", CauseMark::ConnectFailed});
        failure.causes.push_back({"dns error"});
        failure.causes.push_back({detail});
        break;
    case CURLE_COULDNT_CONNECT:
        failure.causes.push_back({"client error (Connect)", CauseMark::ConnectFailed});
        failure.causes.push_back({detail});
        os_cause();
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        if (stage == Stage::Unsent) {
            failure.category = FailureCategory::Building;
            failure.description = format("builder error for url ({})", url);
            failure.causes.push_back({detail});
        } else {
            // libcurl's word for a status line it cannot read ("hello", "HTTP/1.1 000", "HTTP/9.9 200").
            failure.causes.push_back({"invalid status line"});
            failure.causes.push_back({detail});
        }
        break;
    case CURLE_OUT_OF_MEMORY:
        // What libcurl answers for a line of the response head past its limit.
        if (stage == Stage::Head) {
            failure.causes.push_back({"a line of the response head is longer than 102400 bytes"});
        } else {
            failure.causes.push_back({detail});
        }
        break;
    default:
        if (is_tls_code(code)) {
            failure.causes.push_back({"client error (Connect)", CauseMark::ConnectFailed});
            failure.causes.push_back({code == CURLE_PEER_FAILED_VERIFICATION ? "invalid peer certificate"
                                                                             : "tls handshake failed"});
            failure.causes.push_back({detail});
        } else {
            failure.causes.push_back({curl().easy_strerror(code)});
            if (detail != curl().easy_strerror(code)) failure.causes.push_back({detail});
            os_cause();
        }
    }
    return failure;
}

}  // namespace

struct CurlClient::Handles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    char error_buffer[CURL_ERROR_SIZE] = {};
    FirstFailure first_failure;

    // Every option goes through here; the first refusal is kept and ends the send.
    template <class T>
    void set(CURLoption option, const char* name, T value) {
        if (first_failure) return;
        CURLcode code = curl().easy_setopt(easy, option, value);
        if (code != CURLE_OK) first_failure.note(FailureCategory::Building, name, curl().easy_strerror(code));
    }

    // A NULL from curl_slist_append leaves the list as it was: it is kept (and freed with the
    // handles), and the send ends rather than go out without the line.
    void add_header_line(const std::string& line) {
        if (first_failure) return;
        curl_slist* longer = curl().slist_append(headers, line.c_str());
        if (!longer) return first_failure.note(FailureCategory::Other, "curl_slist_append", "out of memory");
        headers = longer;
    }

    ~Handles() {
        if (multi && easy) curl().multi_remove_handle(multi, easy);
        if (easy) curl().easy_cleanup(easy);
        if (multi) curl().multi_cleanup(multi);
        if (headers) curl().slist_free_all(headers);
    }
};

#define VL_SET(handles, option, value) (handles).set(option, #option, value)

CurlClient::CurlClient() : m_handles(std::make_unique<Handles>()) {
    if (!curl().loaded) return;
    m_handles->easy = curl().easy_init();
    m_handles->multi = curl().multi_init();
}

CurlClient::~CurlClient() = default;

std::optional<ClientFailure> CurlClient::setup_failure() const {
    if (m_handles->easy && m_handles->multi) return std::nullopt;
    if (!curl().loaded) return ClientFailure{FailureCategory::Building, "builder error", {{"could not load libcurl (libcurl.so.4)"}}};
    return ClientFailure{FailureCategory::Building, "builder error", {{"could not create the HTTP client"}}};
}

ExchangeOutcome CurlClient::exchange(const ExchangeSettings& settings, std::stop_token stop) {
    auto& h = *m_handles;
    ExchangeOutcome outcome;
    curl().easy_reset(h.easy);
    curl().slist_free_all(h.headers);
    h.headers = nullptr;
    h.error_buffer[0] = 0;
    h.first_failure = {};

    Callbacks callbacks{&settings, h.easy, &h.first_failure};
    auto roots = embedded_roots();
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};

    VL_SET(h, CURLOPT_ERRORBUFFER, h.error_buffer);
    VL_SET(h, CURLOPT_NOSIGNAL, 1L);
    VL_SET(h, CURLOPT_URL, settings.url.c_str());
    VL_SET(h, CURLOPT_PROTOCOLS_STR, "http,https");
    VL_SET(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    VL_SET(h, CURLOPT_FOLLOWLOCATION, 0L);
    VL_SET(h, CURLOPT_PATH_AS_IS, 1L);
    VL_SET(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    VL_SET(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    VL_SET(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    VL_SET(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // Only the built-in roots: never the system's store.
    VL_SET(h, CURLOPT_CAINFO, static_cast<char*>(nullptr));
    VL_SET(h, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    // libcurl copies the roots into every connection it opens, so they are handed over only
    // where TLS can happen: an https URL, or any URL when a proxy is configured.
    if (settings.url.starts_with("https:")) VL_SET(h, CURLOPT_CAINFO_BLOB, &blob);
    VL_SET(h, CURLOPT_PROXY_CAINFO, static_cast<char*>(nullptr));
    VL_SET(h, CURLOPT_PROXY_CAPATH, static_cast<char*>(nullptr));
    if (proxy_configured()) VL_SET(h, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    VL_SET(h, CURLOPT_SSL_VERIFYPEER, settings.verify_tls ? 1L : 0L);
    VL_SET(h, CURLOPT_SSL_VERIFYHOST, settings.verify_tls ? 2L : 0L);
    long limit = static_cast<long>(std::max<std::int64_t>(1, settings.time_limit.count()));
    VL_SET(h, CURLOPT_TIMEOUT_MS, limit);
    VL_SET(h, CURLOPT_CONNECTTIMEOUT_MS, limit);
    // The size the curl tool reads with: a third of the calls of the default for a large body.
    VL_SET(h, CURLOPT_BUFFERSIZE, 102400L);
    VL_SET(h, CURLOPT_HEADERFUNCTION, on_header);
    VL_SET(h, CURLOPT_HEADERDATA, &callbacks);
    VL_SET(h, CURLOPT_WRITEFUNCTION, on_write);
    VL_SET(h, CURLOPT_WRITEDATA, &callbacks);
    if (auto proxy = http_proxy_override(settings.url)) VL_SET(h, CURLOPT_PROXY, proxy->c_str());
    // HTTP/2 is only spoken over TLS: only there is the stream's end watched.
    const bool watch_stream_end = settings.url.starts_with("https:");
    if (watch_stream_end) {
        VL_SET(h, CURLOPT_DEBUGFUNCTION, on_debug);
        VL_SET(h, CURLOPT_DEBUGDATA, &callbacks);
        VL_SET(h, CURLOPT_VERBOSE, 1L);
    }

    bool has_content_type = false, has_expect = false;
    for (const auto& header : settings.headers) {
        has_content_type |= header.name == "content-type";
        has_expect |= header.name == "expect";
        // "name;" is libcurl's way to send a header with an empty value. A value of blanks alone
        // is empty too: libcurl would take "name: " followed by blanks as an order to send no
        // header of that name at all, not even one it adds itself.
        bool blank = header.value.find_first_not_of(" \t") == std::string::npos;
        auto line = blank ? header.name + ";" : header.name + ": " + header.value;
        h.add_header_line(line);
    }
    // Headers libcurl would add on its own: none that the spec did not ask for.
    if (!has_expect) h.add_header_line("Expect:");
    if (settings.body_size && !has_content_type) h.add_header_line("Content-Type:");
    VL_SET(h, CURLOPT_HTTPHEADER, h.headers);

    if (settings.method == "HEAD") VL_SET(h, CURLOPT_NOBODY, 1L);
    if (settings.body_size) {
        VL_SET(h, CURLOPT_POST, 1L);
        VL_SET(h, CURLOPT_READFUNCTION, on_read);
        VL_SET(h, CURLOPT_READDATA, &callbacks);
        VL_SET(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(*settings.body_size));
    }
    VL_SET(h, CURLOPT_CUSTOMREQUEST, settings.method.c_str());

    // A handle the multi did not take would never run: the wait below would not end.
    if (CURLMcode added = h.first_failure ? CURLM_OK : curl().multi_add_handle(h.multi, h.easy); added != CURLM_OK) {
        h.first_failure.note(FailureCategory::Other, "curl_multi_add_handle", curl().multi_strerror(added));
    }
    if (h.first_failure) {
        outcome.failure = ClientFailure{h.first_failure.category, format("builder error for url ({})", settings.url),
                                        {{h.first_failure.text}}};
        return outcome;
    }

    CURLcode result = CURLE_OK;
    CURLMcode multi_result = CURLM_OK;
    bool done = false;
    {
        // A cancel wakes the wait at once instead of at the next poll timeout.
        std::stop_callback wake(stop, [multi = h.multi] { curl().multi_wakeup(multi); });
        while (!done) {
            if (stop.stop_requested()) {
                outcome.cancelled = true;
                break;
            }
            int running = 0;
            multi_result = curl().multi_perform(h.multi, &running);
            if (multi_result != CURLM_OK) break;
            int queued = 0;
            while (CURLMsg* message = curl().multi_info_read(h.multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (done) break;
            multi_result = curl().multi_poll(h.multi, nullptr, 0, 1000, nullptr);
            if (multi_result != CURLM_OK) break;
        }
    }
    // Only a connection that libcurl kept after the transfer has an active socket.
    curl_socket_t kept = CURL_SOCKET_BAD;
    if (done) VL_GET_INFO(h.easy, CURLINFO_ACTIVESOCKET, &kept, h.first_failure);
    // Removing a transfer that has not ended closes its connection.
    curl().multi_remove_handle(h.multi, h.easy);
    if (outcome.cancelled) return outcome;

    long status = 0;
    VL_GET_INFO(h.easy, CURLINFO_RESPONSE_CODE, &status, h.first_failure);
    outcome.status = status;
    long version = 0;
    VL_GET_INFO(h.easy, CURLINFO_HTTP_VERSION, &version, h.first_failure);
    outcome.http_version = version == CURL_HTTP_VERSION_1_0 ? "HTTP/1.0"
                           : version == CURL_HTTP_VERSION_2_0 ? "HTTP/2.0"
                           : version == CURL_HTTP_VERSION_3 ? "HTTP/3.0"
                                                              : "HTTP/1.1";
    long request_size = 0;
    VL_GET_INFO(h.easy, CURLINFO_REQUEST_SIZE, &request_size, h.first_failure);
    auto stage = callbacks.head_done ? Stage::Body : request_size > 0 ? Stage::Head : Stage::Unsent;
    auto fail = [&](std::string cause) {
        outcome.failure = stage_failure(stage, settings.url);
        outcome.failure->causes.push_back({std::move(cause)});
        return outcome;
    };
    // What libcurl could not report would be read as a wrong status, version or end.
    if (h.first_failure) return fail(h.first_failure.text);
    if (callbacks.stopped) return outcome;
    if (multi_result != CURLM_OK) return fail(curl().multi_strerror(multi_result));
    // A trailer ends the exchange on purpose, behind the whole body.
    if (callbacks.trailer) return outcome;
    if (result != CURLE_OK) {
        // An OS error libcurl cannot report leaves the failure in libcurl's own words.
        long os_errno = 0;
        VL_GET_INFO(h.easy, CURLINFO_OS_ERRNO, &os_errno, h.first_failure);
        outcome.failure = describe_failure(result, h.error_buffer, os_errno, settings.url, stage);
        return outcome;
    }
    // Ends that libcurl reports as success although the response is not whole.
    if (!callbacks.head_done) return fail("the connection closed before the response head ended");
    bool bodiless = settings.method == "HEAD" || status == 204 || status == 304;
    if (!bodiless && !callbacks.transfer_encoding && callbacks.announced && callbacks.body_bytes < *callbacks.announced) {
        return fail(format("the body ended after {} of the {} bytes that its Content-Length announced", callbacks.body_bytes,
                           *callbacks.announced));
    }
    if (watch_stream_end && version == CURL_HTTP_VERSION_2_0 && callbacks.sent_since_last_in && kept == CURL_SOCKET_BAD) {
        return fail("the connection ended before the response's HTTP/2 stream did");
    }
    return outcome;
}

}  // namespace vl::http
