// The transport against real servers on loopback (tests/http/server.js: Node's http, https and
// http2 servers, certificates made at start with openssl, and raw servers that send malformed
// answers byte for byte, over TCP and as HTTP/2 frames over TLS).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <regex>

#include "http/base64.h"
#include "http/commands.h"
#include "http/content_decoding.h"
#include "http/large_buffer.h"
#include "http/test_servers.h"
#include "http/transport.h"

namespace vl::http {

// Kinds by their wire names in failure messages.
void PrintTo(HttpErrorKind kind, std::ostream* out) { *out << wire_name(kind); }

namespace {

// The fixture holds no state of its own: its static helpers turn a small set of changes into a
// full request spec, send it and unwrap the result as a response or an error. The unwrapping
// helpers record a non-fatal failure and hand back an empty value, so a test carries on to its
// remaining checks after a wrong outcome.
class Transport : public ::testing::Test {
protected:
    // The first use of the shared servers in the suite. An empty failure text means they started;
    // otherwise the comparison prints the reason here, before a test trips over a missing port.
    static void SetUpTestSuite() { ASSERT_EQ(test_servers().failure, ""); }

    static std::string base(std::string_view server) { return test_server_base(server); }

    // The raw HTTP/2 server that plays this scenario.
    static std::string h2raw(std::string_view scenario) {
        // The scenario is chosen by port and not by path: its name looks up a port number under
        // "h2raw", and the path stays "/".
        return "https://127.0.0.1:" + std::to_string(test_servers().ports["h2raw"][std::string(scenario)].get<int>()) + "/";
    }

    // Builds a complete spec from defaults. Certificate checks are off by default because the
    // servers' certificates are made at start and fail verification, as TlsAndProtocols shows.
    static Json spec(std::string url, Json changes = Json::object()) {
        Json value = {{"requestId", "t"},     {"method", "GET"},         {"url", std::move(url)},
                      {"headers", Json::array()}, {"body", {{"kind", "none"}}}, {"timeoutMs", 10000},
                      {"followRedirects", true},  {"maxRedirects", 10},        {"verifySsl", false}};
        // The replacement is shallow: a change to "body" or "headers" swaps the whole value, so a
        // test must give the complete object or list and not just the field that differs.
        for (auto& [key, item] : changes.items()) value[key] = item;
        return value;
    }

    // Takes the path from JSON spec to run_send. The list of approved files is empty unless a test
    // passes one, so a file body is refused by default. The InFlight is local to the call, so
    // sends that share the default id "t" do not meet in one registry.
    static HttpSendResult send(const Json& value, std::vector<std::string> approved = {},
                               std::optional<AnswerForm> encode_for = std::nullopt) {
        auto read = read_request_spec(value);
        EXPECT_TRUE(read) << read.message();
        // EXPECT_TRUE does not leave the function, so this return is what keeps the dereference
        // below from running on a spec that could not be read.
        if (!read) return HttpError{HttpErrorKind::Other, "unreadable"};
        files::ApprovedFiles list;
        list.paths = std::move(approved);
        InFlight in_flight;
        return run_send(*read, in_flight, list, encode_for);
    }

    // Unwraps a response. ADD_FAILURE is used because the ASSERT macros return without a value and
    // so do not compile in a function that returns one.
    static HttpResponse ok(const HttpSendResult& result) {
        if (auto* error = std::get_if<HttpError>(&result)) {
            ADD_FAILURE() << "expected a response, got " << wire_name(error->kind) << ": " << error->message;
            return {};
        }
        // Returned by value: callers pass the temporary from send(), which is gone at the end of
        // the statement, so a reference into it would dangle.
        return std::get<HttpResponse>(result);
    }

    // The mirror of ok(): a response where an error was expected is reported with its status, and
    // the empty error returned then fails the caller's comparisons on kind or message too.
    static HttpError failed(const HttpSendResult& result) {
        if (auto* error = std::get_if<HttpError>(&result)) return *error;
        ADD_FAILURE() << "expected an error, got status " << std::get<HttpResponse>(result).status;
        return {};
    }

    // What the /echo endpoint saw: the request line, the headers as a list of pairs, the body.
    struct Echo {
        std::string request_line;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Names were lowercased by echo(), so the lookup is exact and callers must pass lowercase.
        // The first match wins; a header sent empty gives "" while one not sent gives nullopt, a
        // difference several tests rely on.
        std::optional<std::string> header(std::string_view name) const {
            for (const auto& [n, v] : headers) {
                if (n == name) return v;
            }
            return std::nullopt;
        }
        // Counts repeated lines of one name, which header() would hide by stopping at the first.
        int count(std::string_view name) const {
            int n = 0;
            for (const auto& header : headers) n += header.first == name;
            return n;
        }
    };

    static Echo echo(const HttpResponse& response) {
        // With exceptions turned off, text that is not JSON gives a discarded value, which is
        // reported below with the first 200 bytes of the body.
        auto json = Json::parse(response.body, nullptr, false);
        Echo out;
        if (json.is_discarded()) {
            ADD_FAILURE() << "not an echo: " << response.body.substr(0, 200);
            return out;
        }
        out.request_line = json["requestLine"];
        const auto& raw = json["rawHeaders"];
        // The raw list alternates name, value, name, value, so it is walked in steps of two; the
        // bound i + 1 leaves out a last name without a value. Repeated headers stay separate
        // entries in the order they came.
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
            std::string name = raw[i];
            // The cast to unsigned char matters: std::tolower is undefined for negative values,
            // which a plain char can hold for bytes above 127.
            for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            out.headers.emplace_back(name, raw[i + 1].get<std::string>());
        }
        std::string encoded = json["body"];
        // Decode Base64 by round-tripping through zlib-free table lookup.
        static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // Six bits enter per character and a byte leaves once eight are there. For "aGk=": a is 26
        // and G is 6, so value is 1670 with 12 bits, and 1670 >> 4 gives 104, 'h'. Then k, 36,
        // makes 106916 with 10 bits, and the low byte of 106916 >> 2 is 105, 'i'.
        unsigned value = 0;
        int bits = 0;
        for (char ch : encoded) {
            auto at = ALPHABET.find(ch);
            // The padding sign is not in the alphabet, so it ends the loop; the zero bits left
            // over from the last group are dropped.
            if (at == std::string::npos) break;
            // Bits of bytes already written are never cleared and move out at the top. That is
            // well defined because value is unsigned, and the mask below keeps them out of the
            // next byte.
            value = value << 6 | static_cast<unsigned>(at);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out.body += static_cast<char>((value >> bits) & 0xFF);
            }
        }
        return out;
    }

    // Writes the content under a directory named after the process id, so test processes running
    // at the same time do not overwrite each other's files. A second call with the same name
    // replaces the content.
    static std::filesystem::path temp_file(std::string_view name, std::string_view content) {
        auto dir = std::filesystem::temp_directory_path() / ("vl-transport-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        auto path = dir / name;
        // The stream is a temporary, closed at the end of this statement, so the content has left
        // its buffer before the path is handed out.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

TEST_F(Transport, ShapesTheRequestOnTheWire) {
    // One request carries several rules at once: the %20 in the query must arrive as written, an
    // empty header must be sent, and the two X-Twice lines must stay two.
    auto response = ok(send(spec(base("http") + "/echo?q=a%20b", {{"method", "POST"},
        {"headers", {{{"name", "X-Empty"}, {"value", ""}}, {{"name", "X-Twice"}, {"value", "1"}},
                     {{"name", "X-Twice"}, {"value", "2"}}}},
        {"body", {{"kind", "text"}, {"text", std::string(5000, 'x')}}}})));
    auto seen = echo(response);
    EXPECT_EQ(seen.request_line, "POST /echo?q=a%20b HTTP/1.1");
    EXPECT_EQ(seen.header("x-empty"), "");
    EXPECT_EQ(seen.count("x-twice"), 2);
    EXPECT_EQ(seen.header("accept"), "*/*");
    EXPECT_FALSE(seen.header("content-type")) << "a text body gets no Content-Type";
    EXPECT_FALSE(seen.header("expect"));
    EXPECT_FALSE(seen.header("user-agent"));
    EXPECT_EQ(seen.header("content-length"), "5000");
    EXPECT_EQ(seen.body, std::string(5000, 'x'));
    EXPECT_EQ(response.status_text, "OK");
    EXPECT_EQ(response.http_version, "HTTP/1.1");
    // The time to the first byte is optional, so it is asserted before the next line dereferences
    // it.
    ASSERT_TRUE(response.timings.ttfb_ms);
    EXPECT_LE(*response.timings.ttfb_ms, response.timings.total_ms);
}

TEST_F(Transport, UrlCredentialsBecomeBasicAndLeaveTheFinalUrl) {
    std::string url = base("http");
    url.insert(url.find("//") + 2, "us%20er:p%40ss@");
    auto response = ok(send(spec(url + "/echo#frag")));
    // The credentials are percent-decoded before encoding: "us er:p@ss" becomes dXMgZXI6cEBzcw==.
    // Encoding the text as it stands in the URL would give another value.
    EXPECT_EQ(echo(response).header("authorization"), "Basic dXMgZXI6cEBzcw==");
    // The final URL loses the credentials but keeps the fragment, which is not part of the request
    // line.
    EXPECT_EQ(response.final_url, base("http") + "/echo#frag");
    // An Authorization header given by the caller takes precedence over the credentials in the
    // URL.
    auto own = ok(send(spec(url + "/echo", {{"headers", {{{"name", "Authorization"}, {"value", "Bearer t"}}}}})));
    EXPECT_EQ(echo(own).header("authorization"), "Bearer t");
}

TEST_F(Transport, BodiesOfEveryKind) {
    auto form = echo(ok(send(spec(base("http") + "/echo", {{"method", "POST"},
        {"body", {{"kind", "urlencoded"}, {"fields", {{{"name", "a b"}, {"value", "é&*"}}, {{"name", "c"}, {"value", ""}}}}}}}))));
    // Form encoding, not URL encoding: the blank becomes "+", é becomes its two UTF-8 bytes
    // %C3%A9, "&" is escaped because it separates fields, and "*" stays. The empty value still
    // writes "c=".
    EXPECT_EQ(form.body, "a+b=%C3%A9%26*&c=");
    EXPECT_EQ(form.header("content-type"), "application/x-www-form-urlencoded");

    // The upper-case extension is deliberate: the media type expected below is application/json,
    // so the lookup must ignore case.
    auto file = temp_file("data.JSON", std::string(10000, 'f'));
    auto whole = echo(ok(send(spec(base("http") + "/echo", {{"method", "PUT"},
        {"body", {{"kind", "file"}, {"path", file.string()}}}}), {file.string()})));
    EXPECT_EQ(whole.body, std::string(10000, 'f'));
    EXPECT_EQ(whole.header("content-type"), "application/json");
    EXPECT_EQ(whole.header("content-length"), "10000");

    // The caller's own Content-Type must give way here, since the receiver can split the body only
    // with the boundary named in the header. The count of 1 below shows that it is replaced and
    // not sent alongside.
    auto multipart = echo(ok(send(spec(base("http") + "/echo", {{"method", "POST"},
        {"headers", {{{"name", "Content-Type"}, {"value", "application/json"}}}},
        {"body", {{"kind", "multipart"}, {"parts", {
            {{"kind", "text"}, {"name", "note"}, {"value", "hi"}},
            {{"kind", "file"}, {"name", "upload"}, {"path", file.string()}, {"fileName", ""}}}}}}}), {file.string()})));
    auto type = multipart.header("content-type").value_or("");
    ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=")) << type;
    EXPECT_EQ(multipart.count("content-type"), 1);
    // The boundary is not known beforehand, so it is read from the header and the expected body is
    // built around it, byte for byte. The empty fileName must appear as filename="" and not fall
    // back to the name in the path.
    auto boundary = type.substr(type.find('=') + 1);
    EXPECT_TRUE(std::regex_match(boundary, std::regex("[0-9a-f]{16}-[0-9a-f]{16}-[0-9a-f]{16}-[0-9a-f]{16}"))) << boundary;
    EXPECT_EQ(multipart.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n--" + boundary +
                                  "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"\"\r\nContent-Type: "
                                  "application/json\r\n\r\n" + std::string(10000, 'f') + "\r\n--" + boundary + "--\r\n");
}

TEST_F(Transport, RefusesFilesThatAreNotRegularWithoutBlocking) {
    auto dir = temp_file("x", "").parent_path();
    auto fifo = dir / "fifo";
    // mkfifo fails when the name already exists, so one left in the directory is removed first.
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A directory, a FIFO without a writer and a missing name must give the same error. A plain
    // blocking open of the FIFO for reading would wait for a writer and hang the test.
    for (const auto& path : {dir.string(), fifo.string(), (dir / "missing").string()}) {
        auto error = failed(send(spec(base("http") + "/echo", {{"method", "POST"},
            {"body", {{"kind", "file"}, {"path", path}}}}), {path}));
        // The path was passed as approved, so this message comes from the check of the file
        // itself; an unapproved path gets the text seen in the next test.
        EXPECT_EQ(error, (HttpError{HttpErrorKind::FileNotFound, "File not found: " + path}));
    }
}

TEST_F(Transport, ApprovedFileChecksComeFirst) {
    auto picked = temp_file("picked.txt", "p").string();
    auto other = temp_file("other.txt", "o").string();
    auto body = Json{{"kind", "multipart"}, {"parts", {
        {{"kind", "file"}, {"name", "a"}, {"path", picked}, {"fileName", "a"}},
        {{"kind", "file"}, {"name", "b"}, {"path", other}, {"fileName", "b"}}}}};
    // The URL is invalid as well, so the kind of the error shows the order: approval is checked
    // before the URL is parsed. The first part's file is approved, so the check must go through
    // all parts to reach the second.
    auto error = failed(send(spec("not a url", {{"body", body}}), {picked}));
    EXPECT_EQ(error, (HttpError{HttpErrorKind::FileNotFound,
                                "Choose the file again: " + other + " wasn't picked on this device."}));
    auto upper = picked;
    // Turns picked.txt into picked.txT: approval compares the path exactly, and a difference in
    // case is enough to refuse it.
    upper.back() = 'T';
    EXPECT_EQ(failed(send(spec(base("http") + "/echo", {{"body", {{"kind", "file"}, {"path", upper}}}}), {picked})).kind,
              HttpErrorKind::FileNotFound);
}

TEST_F(Transport, Redirects) {
    // Without an error, request_line is what the last server in the chain must have seen; with
    // one, it is unused.
    struct Case {
        std::string path;
        Json changes;
        std::optional<HttpErrorKind> error;
        std::string request_line;
    };
    // The limit counts redirects followed, inclusively: three pass with a limit of 3 and the
    // fourth fails. A limit of 0 makes the first redirect an error. 302 turns POST into GET and
    // 303 turns PUT into GET, both without the body, while 307 and 308 keep method and body.
    const Case cases[] = {
        {"/redirect/3", {{"maxRedirects", 3}}, std::nullopt, "GET /echo HTTP/1.1"},
        {"/redirect/4", {{"maxRedirects", 3}}, HttpErrorKind::TooManyRedirects, ""},
        {"/redirect/1", {{"maxRedirects", 0}}, HttpErrorKind::TooManyRedirects, ""},
        {"/redirect/1?status=302", {{"method", "POST"}, {"body", {{"kind", "text"}, {"text", "x"}}}}, std::nullopt, "GET /echo HTTP/1.1"},
        {"/redirect/1?status=303", {{"method", "PUT"}, {"body", {{"kind", "text"}, {"text", "x"}}}}, std::nullopt, "GET /echo HTTP/1.1"},
        {"/redirect/1?status=307", {{"method", "POST"}, {"body", {{"kind", "text"}, {"text", "x"}}}}, std::nullopt, "POST /echo HTTP/1.1"},
        {"/redirect/1?status=308", {{"method", "PATCH"}, {"body", {{"kind", "text"}, {"text", "x"}}}}, std::nullopt, "PATCH /echo HTTP/1.1"},
    };
    for (const auto& c : cases) {
        auto result = send(spec(base("http") + c.path, c.changes));
        if (c.error) {
            EXPECT_EQ(failed(result).kind, *c.error) << c.path;
            continue;
        }
        auto seen = echo(ok(result));
        EXPECT_EQ(seen.request_line, c.request_line) << c.path;
        // Derived from the expected method: in this table the rows that end as POST or PATCH are
        // the ones whose body "x" must survive.
        bool kept_body = c.request_line.starts_with("POST") || c.request_line.starts_with("PATCH");
        EXPECT_EQ(seen.body, kept_body ? "x" : "") << c.path;
        // The Referer names the last hop. A chain of three ends with /redirect/1, so the prefix
        // holds for the longer chain too, and it leaves room for a query such as ?status=307.
        EXPECT_EQ(seen.header("referer").value_or("").starts_with(base("http") + "/redirect/1"), true) << c.path;
    }

    // Turning redirects off differs from a limit of 0: the redirect itself is returned as a normal
    // response, with its own URL as the final one.
    auto unfollowed = ok(send(spec(base("http") + "/redirect/1", {{"followRedirects", false}})));
    EXPECT_EQ(unfollowed.status, 302);
    EXPECT_EQ(unfollowed.final_url, base("http") + "/redirect/1");
}

TEST_F(Transport, CredentialsStayWithTheirOriginAndRefererNeverLeavesHttpsForHttp) {
    auto headers = Json{{{"name", "Authorization"}, {"value", "Bearer s"}}, {{"name", "Cookie"}, {"value", "c=1"}},
                        {{"name", "X-Keep"}, {"value", "k"}}};
    // Same host, other port: another origin.
    auto across = echo(ok(send(spec(base("h2") + "/redirect/1?to=" + base("http") + "/echo", {{"headers", headers}}))));
    // The hop changes scheme and port though the host is the same, so the two credential headers
    // are dropped, while an ordinary header travels on.
    EXPECT_FALSE(across.header("authorization"));
    EXPECT_FALSE(across.header("cookie"));
    EXPECT_EQ(across.header("x-keep"), "k");
    EXPECT_FALSE(across.header("referer")) << "no Referer from https to http";

    // Two hops within one origin: the credentials must survive both.
    auto same = echo(ok(send(spec(base("http") + "/redirect/2", {{"headers", headers}}))));
    EXPECT_EQ(same.header("authorization"), "Bearer s");
    EXPECT_EQ(same.header("cookie"), "c=1");
}

TEST_F(Transport, BodyCap) {
    struct Case {
        std::string query;
        bool too_large;
    };
    // 52428800 is 50 * 1024 * 1024. The cap is inclusive: exactly that many bytes pass and one
    // more is refused.
    const Case cases[] = {
        {"n=52428800", false}, {"n=52428801", true}, {"n=52428800&cl=0", false}, {"n=52428801&cl=0", true}};
    std::string expected_base64;
    // Computed once, outside the loops, because it is large: 52428800 bytes are 17476266 groups of
    // three plus two bytes, so the Base64 is 17476267 * 4 = 69905068 characters long with one
    // padding sign.
    append_base64(expected_base64, std::string(52428800, 'a'));
    // The raw and the encoding path must refuse at the same body size, though the encoded text is
    // a third longer than the body.
    for (auto encode_for : {std::optional<AnswerForm>(), std::optional(AnswerForm::JsonString)}) {
        for (const auto& c : cases) {
            auto result = send(spec(base("http") + "/bytes?" + c.query), {}, encode_for);
            if (c.too_large) {
                EXPECT_EQ(failed(result), body_too_large()) << c.query;
            } else if (!encode_for) {
                EXPECT_EQ(ok(result).body.size(), 52428800u) << c.query;
            } else {
                auto response = ok(result);
                ASSERT_TRUE(response.encoded_body) << c.query;
                // The size kept with an encoded body counts the body's own bytes and not the
                // characters of its Base64.
                EXPECT_EQ(response.encoded_body->size, 52428800u) << c.query;
                // The text starts with the head of the answer, prefix_size characters, and the
                // Base64 follows. EXPECT_TRUE over == is used since EXPECT_EQ would print both
                // strings, some 70 MB each, on a mismatch.
                EXPECT_TRUE(std::string_view(response.encoded_body->text).substr(response.encoded_body->prefix_size) ==
                            expected_base64) << c.query;
            }
        }
    }
    EXPECT_EQ(failed(send(spec(base("http") + "/bomb"))), body_too_large());
    EXPECT_EQ(ok(send(spec(base("http") + "/bomb?size=52428800"))).body.size(), 52428800u);
}

TEST_F(Transport, ContentEncodings) {
    struct Case {
        std::string query;
        std::string body;
        std::optional<std::string> error;
    };
    // The header parameter replaces the Content-Encoding that goes with the coding. A single
    // coding is matched without regard to case; a list such as "gzip, br" and "identity" leave the
    // body as it came. Plain text labelled as gzip is an error that quotes the name as the server
    // spelled it.
    const Case cases[] = {
        {"coding=gzip", "hello encoded world", {}},
        {"coding=gzip-multi", "hello encoded world", {}},
        {"coding=deflate", "hello encoded world", {}},
        {"coding=deflate-raw", "hello encoded world", {}},
        {"coding=br", "hello encoded world", {}},
        {"coding=gzip&header=GZIP%20", "hello encoded world", {}},
        {"coding=plain&header=GZIP%20", "", "Could not decode GZIP body: "},  // trailing blanks are not part of a field value
        {"coding=plain&header=gzip,%20br", "not compressed at all", {}},
        {"coding=plain&header=identity", "not compressed at all", {}},
    };
    for (const auto& c : cases) {
        auto result = send(spec(base("http") + "/encoded?" + c.query));
        if (c.error) {
            auto error = failed(result);
            EXPECT_EQ(error.kind, HttpErrorKind::Other);
            // Only the start is compared, since what follows is the decoder's own wording.
            EXPECT_TRUE(error.message.starts_with(*c.error)) << error.message;
            continue;
        }
        auto response = ok(result);
        EXPECT_EQ(response.body, c.body) << c.query;
    }
    // An empty body must come back empty and not as a failed decoding.
    auto empty = ok(send(spec(base("http") + "/empty-encoded")));
    EXPECT_EQ(empty.body, "");
    // The answer to HEAD has the headers of the encoded body but no body, so there is nothing to
    // decode and that must not count as a cut stream.
    auto head = ok(send(spec(base("http") + "/encoded?coding=gzip", {{"method", "HEAD"}})));
    EXPECT_EQ(head.body, "");
}

// Keeps order and repeats, so a comparison with a list also catches a header that should not be
// there.
std::vector<std::string> header_names(const HttpResponse& response) {
    std::vector<std::string> names;
    for (const auto& header : response.headers) names.push_back(header.name);
    return names;
}

TEST_F(Transport, TrailersAreNeitherHeadersNorRedirectsNorCodings) {
    // Trailers that would add a header, redirect and decode the body if they counted.
    auto response = ok(send(spec(base("raw") + "/trailers")));
    EXPECT_EQ(response.body, "hello");
    EXPECT_EQ(header_names(response), (std::vector<std::string>{"trailer", "transfer-encoding"}));
    // The size is names plus values plus four bytes a header, for ": " and the line end. Here that
    // is 44 + 24 characters and 2 * 4, 76 in total; a counted trailer would make it larger.
    EXPECT_EQ(response.headers_size, std::string("trailerLocation, Content-Encoding, X-Trailertransfer-encodingchunked").size() + 8);

    auto moved = ok(send(spec(base("raw") + "/trailer-location")));
    EXPECT_EQ(moved.status, 302) << "a Location in a trailer is not followed";
    EXPECT_EQ(moved.final_url, base("raw") + "/trailer-location");

    // Reading ends at the first trailer: trailers that never end cost nothing.
    EXPECT_EQ(ok(send(spec(base("raw") + "/endless-trailers", {{"timeoutMs", 5000}}))).body, "hello");

    auto h2 = ok(send(spec(h2raw("trailers"))));
    EXPECT_EQ(h2.body, "whole");
    // The trailing HEADERS frame of the HTTP/2 answer must not show up in a list that is otherwise
    // empty.
    EXPECT_TRUE(h2.headers.empty());

    // The lines of an interim head are dropped; the final head's lines are not trailers.
    auto interim = ok(send(spec(base("raw") + "/interim")));
    EXPECT_EQ(interim.body, "ok");
    EXPECT_EQ(header_names(interim), (std::vector<std::string>{"content-length"}));
}

TEST_F(Transport, AnswersCutShortAreErrors) {
    // Both families of message carry the URL: this one is for faults after the head has arrived,
    // and "error sending request" is for a head that never ended.
    const std::string body_fault = "error reading a body from connection for url (";
    struct Case {
        std::string url;
        Json changes;
        std::optional<std::string> body;  // the answer when it is whole
        std::string message;              // else the start of the error's message
    };
    // A missing end must be noticed even without a Content-Length. Where lengths are repeated or
    // listed, the shortfall is still measured: 3 of 10 bytes. In the whole answers a length does
    // not count against the body when chunked coding overrides it, or when the request was HEAD.
    const Case cases[] = {
        {h2raw("cut"), {}, {}, body_fault + h2raw("cut") + "): the connection ended before the response's HTTP/2 stream did"},
        {h2raw("cutWithLength"), {}, {}, body_fault + h2raw("cutWithLength") + "): "},
        {base("raw") + "/short", {}, {}, body_fault + base("raw") + "/short): "},
        {base("raw") + "/two-lengths", {}, {},
         body_fault + base("raw") + "/two-lengths): the body ended after 3 of the 10 bytes that its Content-Length announced"},
        {base("raw") + "/listed-lengths", {}, {},
         body_fault + base("raw") + "/listed-lengths): the body ended after 3 of the 10 bytes that its Content-Length announced"},
        {base("raw") + "/head-unended", {}, {},
         "error sending request for url (" + base("raw") + "/head-unended): the connection closed before the response head ended"},
        // Whole answers, however their connection ends.
        {h2raw("whole"), {}, "whole", ""},
        {h2raw("wholeThenGoaway"), {}, "whole", ""},
        {h2raw("wholeThenClose"), {}, "whole", ""},
        {base("raw") + "/length-and-chunked", {}, "hello", ""},
        {base("raw") + "/head-length", {{"method", "HEAD"}}, "", ""},
        {base("raw") + "/not-modified", {}, "", ""},
    };
    for (const auto& c : cases) {
        auto result = send(spec(c.url, c.changes));
        if (c.body) {
            EXPECT_EQ(ok(result).body, *c.body) << c.url;
            continue;
        }
        auto error = failed(result);
        EXPECT_EQ(error.kind, HttpErrorKind::Other) << c.url;
        EXPECT_TRUE(error.message.starts_with(c.message)) << error.message;
    }
}

TEST_F(Transport, MalformedResponseHeadsAreResponseFaults) {
    struct Case {
        std::string path;
        std::string cause;  // the start of what follows the description
    };
    // The empty cause for /no-colon checks the description alone. The limit on a head line, 102400
    // bytes, is 100 * 1024; without one, the endless header would grow until the time ran out.
    const Case cases[] = {
        {"/hello", "invalid status line: "},
        {"/status-000", "invalid status line: "},
        {"/status-65537", "invalid status line: "},
        {"/version-9.9", "invalid status line: "},
        {"/no-colon", ""},
        {"/endless-header", "a line of the response head is longer than 102400 bytes"},
    };
    for (const auto& c : cases) {
        auto url = base("raw") + c.path;
        auto error = failed(send(spec(url)));
        EXPECT_EQ(error.kind, HttpErrorKind::Other) << c.path << ": " << error.message;
        EXPECT_TRUE(error.message.starts_with("error sending request for url (" + url + "): " + c.cause)) << error.message;
    }
    // The loop compares just the start of the message; this looks through the whole of it for
    // wording that would blame memory instead of the server's answer.
    EXPECT_EQ(failed(send(spec(base("raw") + "/endless-header"))).message.find("Out of memory"), std::string::npos);
}

TEST_F(Transport, BlankHeaderValuesAreSentEmpty) {
    auto blanks = echo(ok(send(spec(base("http") + "/echo", {{"headers", {
        {{"name", "X-Blank"}, {"value", "   "}}, {{"name", "X-Tabs"}, {"value", "\t \t"}}}}}))));
    EXPECT_EQ(blanks.header("x-blank"), "");
    EXPECT_EQ(blanks.header("x-tabs"), "");
    EXPECT_EQ(blanks.header("accept"), "*/*") << "a header removes none that it does not name";

    // The request's own Accept, empty, stands in place of the default one.
    auto accept = echo(ok(send(spec(base("http") + "/echo", {{"headers", {{{"name", "Accept"}, {"value", "\t"}}}}}))));
    EXPECT_EQ(accept.count("accept"), 1);
    EXPECT_EQ(accept.header("accept"), "");
}

TEST_F(Transport, AnnouncedLengthsEarnNoRoomBeforeTheBytesCome) {
    // 50 MB announced, five bytes sent (the chunked coding overrides the length).
    for (auto encode_for : {std::optional<AnswerForm>(), std::optional(AnswerForm::JsonString)}) {
        auto result = send(spec(base("raw") + "/large-length"), {}, encode_for);
        // The result is examined in place. ok() would return a copy, and a copied string's
        // capacity need not match the original's, which is the very thing measured here.
        auto* response = std::get_if<HttpResponse>(&result);
        // The streamed text is evaluated only when the assertion fails. That matters because
        // failed() itself records a failure when the result is a response.
        ASSERT_TRUE(response) << failed(result).message;
        // Capacity and not size: room reserved from the announced length would show up here
        // although just five bytes arrived.
        auto room = response->encoded_body ? response->encoded_body->text.capacity() : response->body.capacity();
        EXPECT_LE(room, GrowingRoom::FIRST_BLOCK) << encode_for.has_value();
        EXPECT_EQ(response->encoded_body ? response->encoded_body->size : response->body.size(), 5u);
    }
}

TEST_F(Transport, ResponseHeadersAndStatusTexts) {
    auto response = ok(send(spec(base("http") + "/headers")));
    std::vector<std::pair<std::string, std::string>> listed;
    std::uint64_t size = 0;
    for (const auto& header : response.headers) {
        listed.emplace_back(header.name, header.value);
        // Uses the values as stored, so a replaced byte counts as the three bytes of its
        // replacement: x-latin gives 7 + 6 + 4 = 17.
        size += header.name.size() + header.value.size() + 4;
    }
    // Two headers of one name stay two entries in the order sent; joining cookies with a comma
    // would make them unreadable.
    EXPECT_EQ(listed[0], (std::pair<std::string, std::string>{"set-cookie", "a=1"}));
    EXPECT_EQ(listed[1], (std::pair<std::string, std::string>{"set-cookie", "b=2"}));
    // EF BF BD is U+FFFD in UTF-8. A byte that is not valid UTF-8 is replaced, so the value can be
    // written as JSON.
    EXPECT_NE(std::find(listed.begin(), listed.end(), std::pair<std::string, std::string>{"x-latin", "caf\xEF\xBF\xBD"}),
              listed.end());
    EXPECT_EQ(response.headers_size, size);

    // 299 has no standard phrase, so its text is empty and not invented.
    EXPECT_EQ(ok(send(spec(base("http") + "/status/299"))).status_text, "");
    EXPECT_EQ(ok(send(spec(base("http") + "/status/418"))).status_text, "I'm a teapot");
}

TEST_F(Transport, TlsAndProtocols) {
    struct Case {
        std::string server;
        bool verify;
        std::optional<HttpErrorKind> error;
        std::string version;
    };
    // Both HTTPS servers fail with verification on and answer with it off, so the flag covers the
    // issuer as well as the host name. Verification on does not disturb plain http, and HTTP/2 is
    // reported as "HTTP/2.0".
    const Case cases[] = {
        {"https", true, HttpErrorKind::Tls, ""},
        {"wrongName", true, HttpErrorKind::Tls, ""},
        {"https", false, std::nullopt, "HTTP/1.1"},
        {"wrongName", false, std::nullopt, "HTTP/1.1"},
        {"h2", false, std::nullopt, "HTTP/2.0"},
        {"http", true, std::nullopt, "HTTP/1.1"},
    };
    for (const auto& c : cases) {
        auto result = send(spec(base(c.server) + "/status/200", {{"verifySsl", c.verify}}));
        if (c.error) {
            auto error = failed(result);
            EXPECT_EQ(error.kind, *c.error) << c.server << ": " << error.message;
            // A TLS error must still tell the user which server it was about.
            EXPECT_NE(error.message.find(base(c.server)), std::string::npos) << error.message;
        } else {
            EXPECT_EQ(ok(result).http_version, c.version) << c.server;
        }
    }
}

TEST_F(Transport, TimeLimits) {
    // One answer is late with its head and the other with its body, so the limit has to cover the
    // exchange up to the last byte and not just the wait for the head.
    const std::string paths[] = {"/slow-head?ms=3000", "/slow-body"};
    for (const auto& path : paths) {
        auto start = std::chrono::steady_clock::now();
        auto error = failed(send(spec(base("http") + path, {{"timeoutMs", 300}})));
        EXPECT_EQ(error.kind, HttpErrorKind::Timeout) << path << ": " << error.message;
        // The late head is due after 3000 ms, so finishing sooner shows that the limit of 300 ms
        // ended the wait and not the server.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << path;
    }
    // A limit of 0 means no time at all; it does not switch the limit off.
    EXPECT_EQ(failed(send(spec(base("http") + "/slow-head?ms=200", {{"timeoutMs", 0}}))).kind, HttpErrorKind::Timeout);
}

TEST_F(Transport, ConnectionFailuresAreClassified) {
    // Port 1 on loopback is expected to have no listener, so the connection is refused at once and
    // does not run into the time limit.
    auto refused = failed(send(spec("http://127.0.0.1:1/")));
    EXPECT_EQ(refused.kind, HttpErrorKind::Connect) << refused.message;
    EXPECT_TRUE(refused.message.starts_with("error sending request for url (http://127.0.0.1:1/): ")) << refused.message;
    // A name under .invalid never resolves (RFC 6761), with or without a reachable resolver.
    auto dns = failed(send(spec("http://no-such-host.invalid/")));
    EXPECT_EQ(dns.kind, HttpErrorKind::Dns) << dns.message;
}

TEST_F(Transport, RequestsThatCannotBeBuilt) {
    struct Case {
        Json changes;
        std::string url;
        HttpError error;
    };
    // Kind and full message are both compared. The empty changes are a JSON null, whose items()
    // has no entries, so spec() keeps its defaults. The X-Split value holds a line break that
    // would otherwise put a second header on the wire.
    const Case cases[] = {
        {{{"method", "GE T"}}, "http://127.0.0.1/", {HttpErrorKind::Other, "Invalid method GE T"}},
        {{}, "/relative", {HttpErrorKind::InvalidUrl, "Invalid URL: relative URL without a base"}},
        {{}, "http://[::1/", {HttpErrorKind::InvalidUrl, "Invalid URL: invalid IPv6 address"}},
        {{}, "mailto:someone@example.com", {HttpErrorKind::InvalidUrl, "Invalid URL: missing host"}},
        {{{"headers", {{{"name", "Bad Name"}, {"value", "v"}}}}}, "http://127.0.0.1/",
         {HttpErrorKind::Other, "Invalid header name: Bad Name"}},
        {{{"headers", {{{"name", "X-Split"}, {"value", "a\r\nInjected: 1"}}}}}, "http://127.0.0.1/",
         {HttpErrorKind::Other, "Invalid value for header X-Split"}},
        {{{"body", {{"kind", "multipart"}, {"parts", {{{"kind", "text"}, {"name", "n"}, {"value", "v"}, {"contentType", "no slash"}}}}}}},
         "http://127.0.0.1/", {HttpErrorKind::Other, "Invalid part Content-Type: no slash is not a valid media type"}},
    };
    for (const auto& c : cases) EXPECT_EQ(failed(send(spec(c.url, c.changes))), c.error) << c.url;
    // This URL parses and has a host, but its scheme is not one the transport speaks; that counts
    // as an invalid URL too.
    auto ftp = failed(send(spec("ftp://127.0.0.1/file")));
    EXPECT_EQ(ftp.kind, HttpErrorKind::InvalidUrl) << ftp.message;
}

TEST_F(Transport, CancelClosesTheConnectionPromptly) {
    // The registry and the list are declared before the future because the task refers to them.
    // The destructor of a future from std::async waits for its task, so they outlive it even when
    // an assertion leaves the test early.
    InFlight in_flight;
    files::ApprovedFiles approved;
    auto request = *read_request_spec(spec(base("http") + "/slow-body?tag=c1", {{"requestId", "c1"}, {"timeoutMs", 60000}}));
    auto running = std::async(std::launch::async, [&] { return run_send(request, in_flight, approved); });
    // Cancelled once the body has begun.
    ok(send(spec(base("http") + "/wait-written?url=%2Fslow-body%3Ftag%3Dc1")));
    auto start = std::chrono::steady_clock::now();
    in_flight.cancel("c1");
    // The request's own limit is 60 seconds, so being ready within two can only come from the
    // cancel or an early failure, and the error compared below tells those apart.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(failed(running.get()), (HttpError{HttpErrorKind::Cancelled, "Request cancelled"}));
    // The registration must be gone once run_send has returned; otherwise later cancels would find
    // a request that has ended.
    EXPECT_EQ(in_flight.running(), 0u);
    // Answered only once the server has seen the connection close (else the test times out).
    auto closed = ok(send(spec(base("http") + "/wait-closed?url=%2Fslow-body%3Ftag%3Dc1")));
    EXPECT_NE(closed.body.find("/slow-body?tag=c1"), std::string::npos) << closed.body;
}

// An answer with what differs from one send to the next blanked out.
Json comparable(const std::string& answer, AnswerForm form) {
    // The JsonString form is a JSON string whose content is the answer, so it is parsed twice:
    // first to the text, then to the object.
    auto json = Json::parse(form == AnswerForm::JsonString ? Json::parse(answer).get<std::string>() : answer);
    // An error answer has no "response". Without this check the [] below would create one and
    // change what is compared.
    if (json.contains("response")) {
        json["response"].erase("timings");
        for (auto& header : json["response"]["headers"]) {
            if (header["name"] == "date") header["value"] = "";
        }
    }
    return json;
}

TEST_F(Transport, BodiesEncodedAsTheyArriveAnswerAsTheRawPath) {
    struct Case {
        std::string url;
        bool encoded;  // whether the body is kept as Base64 as it arrives
    };
    // The two lengths also cover both padded endings of Base64: 300001 leaves one byte over after
    // groups of three and 2000000 leaves two. A body with a coding to undo cannot be encoded as it
    // arrives, so gzip stays raw here.
    const Case cases[] = {
        {base("http") + "/bytes?n=300001&cl=0", true},
        {base("http") + "/bytes?n=2000000", true},
        {base("h2") + "/bytes?n=2000000", true},
        {base("http") + "/headers", true},
        // The redirects' bodies are dropped; the final body is encoded.
        {base("http") + "/redirect/2", true},
        // A Location that does not parse: the redirect is the answer, its body kept raw.
        {base("http") + "/redirect/1?to=http%3A%2F%2F%5B%3A%3A1%2F", false},
        {base("http") + "/encoded?coding=gzip", false},
        {base("http") + "/encoded?coding=br&header=identity", true},
        {base("http") + "/status/204", false},
        {base("http") + "/nowhere", true},
    };
    for (const auto& c : cases) {
        for (auto form : {AnswerForm::Json, AnswerForm::JsonString}) {
            auto raw = send(spec(c.url));
            auto encoded = send(spec(c.url), {}, form);
            auto* response = std::get_if<HttpResponse>(&encoded);
            ASSERT_TRUE(response) << c.url;
            EXPECT_EQ(response->encoded_body.has_value(), c.encoded) << c.url;
            auto expected = comparable(write_send_result(raw, form), form);
            // Written from the response as it is, and in place.
            auto copied = write_send_result(encoded, form);
            EXPECT_EQ(comparable(copied, form), expected) << c.url;
            auto other = form == AnswerForm::Json ? AnswerForm::JsonString : AnswerForm::Json;
            // The Base64 was prepared behind a head for one form. Asking for the other must still
            // give the answer the raw body would give.
            EXPECT_EQ(comparable(write_send_result(encoded, other), other), comparable(write_send_result(raw, other), other))
                << c.url;
            // The address is taken before the move. If the finished answer has the same one, the
            // buffer was handed over and completed without copying the body.
            const char* kept = response->encoded_body ? response->encoded_body->text.data() : nullptr;
            auto answer = write_send_result(std::move(encoded), form);
            // Compared byte for byte, timings included, because both texts come from one response.
            // The raw and encoded results come from separate sends and therefore go through
            // comparable().
            EXPECT_EQ(answer, copied) << c.url;
            if (kept) {
                EXPECT_EQ(answer.data(), kept) << "finished in place: " << c.url;
            }
        }
    }
}

TEST_F(Transport, CancelWhileABodyIsEncoded) {
    InFlight in_flight;
    files::ApprovedFiles approved;
    auto request = *read_request_spec(spec(base("http") + "/slow-body?every=20&tag=c2", {{"requestId", "c2"}, {"timeoutMs", 60000}}));
    // Same as the cancel test above but with the body kept as Base64 while it arrives: the part
    // encoded so far must be dropped and the answer must still be the plain cancelled error.
    auto running = std::async(std::launch::async, [&] { return run_send(request, in_flight, approved, AnswerForm::JsonString); });
    ok(send(spec(base("http") + "/wait-written?url=%2Fslow-body%3Fevery%3D20%26tag%3Dc2")));
    in_flight.cancel("c2");
    ASSERT_EQ(running.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(failed(running.get()), (HttpError{HttpErrorKind::Cancelled, "Request cancelled"}));
}

// Runs the harness as its own process, with the spec on standard input and the answer on standard
// output, and compares that with the answer made in this process.
TEST_F(Transport, HarnessAnswersLikeTheCommand) {
    auto value = spec(base("http") + "/encoded?coding=gzip");
    auto input = temp_file("spec.json", dump_json(value));
    std::string command = std::string(VELLORAN_HTTP_HARNESS) + " < " + input.string();
    // The deleter closes the pipe and waits for the process on every way out, including a failed
    // assertion or a parse that throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[4096];
    while (auto n = fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
    auto harness = Json::parse(output);
    auto command_answer = Json::parse(write_send_result(send(value)));
    // The two answers come from two separate sends, so the timings and the Date header may differ
    // and are taken out of both before the comparison.
    for (auto* answer : {&harness, &command_answer}) {
        (*answer)["response"].erase("timings");
        for (auto& header : (*answer)["response"]["headers"]) {
            if (header["name"] == "date") header["value"] = "";
        }
    }
    EXPECT_EQ(harness, command_answer);
}

// The host's HTTP commands called as the page calls them, with the states the program gives them.
struct PageCalls {
    // Records the outcome for a test to read. Both ways of resolving end up as text in answer, and
    // a rejection is kept apart, so an empty answer with a rejection can be told from an empty
    // part.
    struct Kept final : Responder {
        std::string answer;
        std::string rejection;
        void resolve(Json value) override { answer = value.dump(); }
        void reject(std::string message) override { rejection = std::move(message); }
        void resolve_serialized(std::string text) override { answer = std::move(text); }
    };
    // Registers the two states that the commands look up. They last as long as this object, so a
    // body kept by one call can be found by a later read or cancel.
    PageCalls() {
        states.manage(std::make_shared<InFlight>());
        states.manage(std::make_shared<files::ApprovedFiles>());
    }
    Kept call(void (*command)(const Call&), Json args) {
        auto kept = std::make_shared<Kept>();
        command(Call{"test", std::move(args), "main", &states, kept});
        // The copy is taken as soon as the command returns, so this works for commands that answer
        // before returning and not for ones that answer later from another thread.
        return *kept;
    }
    StateRegistry states;
};

// Several large answers at once, as a script's sends give them: every one reaches the page whole,
// however many the host holds for it meanwhile.
TEST_F(Transport, EightLargeAnswersAtOnceAllReachThePage) {
    PageCalls page;
    auto call = [&](void (*command)(const Call&), Json args) { return page.call(command, std::move(args)); };
    constexpr int SENDS = 8;
    const std::size_t size = 5'000'000;
    // Sized before the threads start: each one writes to its own element and the vector does not
    // grow, so no lock is needed.
    std::vector<PageCalls::Kept> answers(SENDS);
    {
        // The jthreads join when this block ends, which is what guarantees that the answers are
        // complete before they are read.
        std::vector<std::jthread> sends;
        for (int i = 0; i < SENDS; ++i) {
            // The index is captured by value because the loop changes it while earlier threads are
            // still running.
            sends.emplace_back([&, i] {
                auto id = "large-" + std::to_string(i);
                answers[i] = call(http_send_command, {{"spec", spec(base("http") + "/bytes?n=" + std::to_string(size), {{"requestId", id}})}, {"bodyAs", "bytes"}});
            });
        }
    }
    // All have answered before the page reads the rest of any of them.
    for (int i = 0; i < SENDS; ++i) {
        auto id = "large-" + std::to_string(i);
        // The answer is a JSON head, one newline, then the raw bytes of the body. Line breaks
        // inside JSON strings are escaped, so the first newline ends the head.
        auto newline = answers[i].answer.find('\n');
        ASSERT_NE(newline, std::string::npos) << id << ": " << answers[i].rejection;
        std::size_t read = answers[i].answer.size() - newline - 1;
        while (read < size) {
            auto part = call(http_body_command, {{"requestId", id}, {"offset", read}});
            ASSERT_EQ(part.rejection, "") << id;
            // An empty part would leave read where it is and the loop would never end, so it stops
            // the test here.
            ASSERT_FALSE(part.answer.empty()) << id;
            read += part.answer.size();
        }
        // Catches an overshoot as well: parts that overlapped or ran past the end would add up to
        // more than the size.
        EXPECT_EQ(read, size) << id;
    }
}

// The commands as the page calls them: a cancel while the page reads a large body's parts ends
// the reading (the host lets the rest go), where before it answered every part still.
TEST_F(Transport, ACancelWhileALargeBodyIsReadLetsItsRestGo) {
    PageCalls page;
    auto call = [&](void (*command)(const Call&), Json args) { return page.call(command, std::move(args)); };
    // Three full parts and seven bytes, so after the two parts read below there is still a full
    // one and a short one for the cancel to let go.
    const std::size_t size = 3 * BODY_PART_BYTES + 7;
    auto sent = call(http_send_command, {{"spec", spec(base("http") + "/bytes?n=" + std::to_string(size), {{"requestId", "large"}})}, {"bodyAs", "bytes"}});
    auto newline = sent.answer.find('\n');
    ASSERT_NE(newline, std::string::npos) << sent.rejection;
    // bodySize is the length of the whole body, which is how the page can tell that more parts are
    // to be fetched.
    EXPECT_EQ(Json::parse(sent.answer.substr(0, newline))["response"]["bodySize"], size);
    EXPECT_EQ(sent.answer.size() - newline - 1, BODY_PART_BYTES) << "the first part comes with the answer";
    EXPECT_EQ(call(http_body_command, {{"requestId", "large"}, {"offset", BODY_PART_BYTES}}).answer, std::string(BODY_PART_BYTES, 'a'));

    // The send has already been answered by now, so the cancel is aimed at the kept body, which
    // goes by the same request id.
    call(http_cancel_command, {{"requestId", "large"}});
    // This offset lies inside the body and would be the third part, so the rejection is due to the
    // cancel and not to reading past the end.
    auto after = call(http_body_command, {{"requestId", "large"}, {"offset", 2 * BODY_PART_BYTES}});
    EXPECT_EQ(after.answer, "");
    EXPECT_EQ(after.rejection, "No response body is kept for large from byte " + std::to_string(2 * BODY_PART_BYTES));
}

}  // namespace
}  // namespace vl::http
