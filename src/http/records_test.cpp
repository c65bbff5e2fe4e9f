/*
 * Checks the request reader, the answer writer and the piecewise Base64 encoder. The reader tests
 * change one valid request and look at the record or the error text that comes back. The writer
 * tests compare whole answers, first with literals and then with a second, slow writer built on
 * the JSON library and a bitwise Base64. The last test cuts one buffer into many series of pieces
 * and expects the same text as encoding it in one go. Random bytes come from generators with fixed
 * seeds, so a failure repeats on the next run.
 */
#include "http/records.h"

#include <charconv>
#include <random>

#include <gtest/gtest.h>

#include "files/save_base64.h"
#include "http/base64.h"

namespace vl::http {
namespace {

// A valid request with all nine keys, parsed anew on each call so that a test can change its own
// copy.
Json full_spec() {
    return Json::parse(R"({"requestId":"r","method":"GET","url":"http://h/","headers":[{"name":"a","value":"b"}],
        "body":{"kind":"none"},"timeoutMs":0,"followRedirects":true,"maxRedirects":0,"verifySsl":true})");
}

TEST(RecordsReader, ReadsStrictly) {
    struct Case {
        std::string patch;  // top-level keys that replace those of the full spec
        std::string refusal;  // empty: read
    };
    // 30000.0 and 3e4 are whole numbers, yet refused for the way they are written.
    // 18446744073709551615 is 2^64 - 1, the largest value that fits. The numeric tag 1 selects a
    // file part, while a body with a numeric tag is refused.
    const Case cases[] = {
        {R"({"auth":{"x":1}})", ""},
        {R"({"body":{"kind":"none","text":"ignored"}})", ""},
        {R"({"body":{"kind":"Text","text":"x"}})", "unknown variant `Text`, expected one of `none`, `text`, `urlencoded`, `multipart`, `file`"},
        {R"({"body":{"text":"x"}})", "missing field `kind`"},
        {R"({"body":{"kind":"multipart","parts":[{"kind":1,"name":"n","path":"/p","fileName":"f"}]}})", ""},
        {R"({"body":{"kind":"multipart","parts":[{"kind":2,"name":"n"}]}})", "expected variant index 0 <= i < 2"},
        {R"({"body":{"kind":3,"parts":[]}})", "invalid type: integer `3`"},
        {R"({"timeoutMs":-1})", "expected an unsigned 64-bit integer"},
        {R"({"timeoutMs":1.5})", "invalid type: floating point"},
        {R"({"timeoutMs":30000.0})", "invalid type: floating point"},
        {R"({"timeoutMs":3e4})", "invalid type: floating point"},
        {R"({"maxRedirects":18446744073709551615})", ""},
        {R"({"verifySsl":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"verifySsl":null})", "expected a boolean"},
        {R"({"method":null})", "expected a string"},
        {R"({"headers":[{"name":"a"}]})", "missing field `value` in HttpHeader"},
    };
    for (const auto& c : cases) {
        auto value = full_spec();
        auto patch = Json::parse(c.patch);
        // Replaces the whole value under a key and merges nothing, so a `body` in the patch must
        // be complete. A key the request lacks, such as `auth`, is added.
        for (auto& [key, item] : patch.items()) value[key] = item;
        auto spec = read_request_spec(value);
        if (c.refusal.empty()) {
            EXPECT_TRUE(spec) << c.patch << ": " << spec.message();
        } else {
            // ASSERT leaves the test here, before the next line asks a successful read for its
            // error message.
            ASSERT_FALSE(spec) << c.patch;
            // A search for part of the text lets a case state only the words that matter to it;
            // whole messages are compared in the tests that use EXPECT_EQ on them.
            EXPECT_NE(spec.message().find(c.refusal), std::string::npos) << spec.message();
        }
    }
    auto missing = full_spec();
    missing.erase("verifySsl");
    EXPECT_EQ(read_request_spec(missing).message(), "missing field `verifySsl` in HttpRequestSpec");
}

TEST(RecordsReader, ContentTypeAbsentNullOrEmpty) {
    // The third case must stay apart from the first two: an empty string is a content type that
    // was given, not a missing one. The last case has the tag in front, so its content type is the
    // fifth element.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"kind":"file","name":"n","path":"/p","fileName":"f"})", std::nullopt},
        {R"({"kind":"file","name":"n","path":"/p","fileName":"f","contentType":null})", std::nullopt},
        {R"({"kind":"file","name":"n","path":"/p","fileName":"f","contentType":""})", ""},
        {R"(["file","n","/p","f","text/plain"])", "text/plain"},
    };
    for (const auto& [part, type] : cases) {
        auto value = full_spec();
        // Json::array keeps `parts` a list even with a single element. The outer braces become an
        // object because each inner list is a pair that begins with a string.
        value["body"] = Json{{"kind", "multipart"}, {"parts", Json::array({Json::parse(part)})}};
        auto spec = read_request_spec(value);
        ASSERT_TRUE(spec) << part << ": " << spec.message();
        auto& read = std::get<FilePart>(std::get<MultipartBody>(spec->body).parts[0]);
        EXPECT_EQ(read.content_type, type) << part;
    }
}

TEST(RecordsReader, ArrayForms) {
    // The nested records are arrays too: the header is a pair without a tag, while the body begins
    // with its tag, so "hi" is its field 0 at element 1.
    auto nine = Json::parse(R"(["r","POST","http://h/",[["a","b"]],["text","hi"],5,false,3,true])");
    auto spec = read_request_spec(nine);
    ASSERT_TRUE(spec) << spec.message();
    EXPECT_EQ(spec->headers, (std::vector<HttpHeader>{{"a", "b"}}));
    EXPECT_EQ(std::get<TextBody>(spec->body).text, "hi");
    EXPECT_EQ(spec->max_redirects, 3u);
    // Drops the last element, `verifySsl`. An array can't tell which field is missing, so the
    // message gives the lengths instead of a key.
    nine.erase(8);
    EXPECT_EQ(read_request_spec(nine).message(), "invalid length 8, expected HttpRequestSpec with 9 elements");
}

TEST(RecordsWriter, WritesKeysInOrderAndNeverInvalidUtf8) {
    // The byte FF can't occur in UTF-8 and comes out as EF BF BD, the encoding of U+FFFD; the
    // newline is written as an escape.
    EXPECT_EQ(write_send_result(HttpError{HttpErrorKind::BodyTooLarge, "x\xFFy\n"}),
              "{\"ok\":false,\"error\":{\"kind\":\"body_too_large\",\"message\":\"x\xEF\xBF\xBDy\\n\"}}");
    HttpResponse response;
    response.status = 200;
    response.status_text = "OK";
    response.http_version = "HTTP/2.0";
    response.headers = {{"a", "1"}};
    response.body = "hi!";
    response.headers_size = 6;
    response.timings = {12.5, 3.0};
    response.final_url = "http://h/";
    // `response` is converted to a temporary HttpSendResult, so this calls the overload that takes
    // an rvalue; the comparison with the JSON library further down uses the const one. `bodySize`
    // is 3, the decoded bytes of "hi!", not the four characters of "aGkh".
    EXPECT_EQ(write_send_result(response),
              "{\"ok\":true,\"response\":{\"status\":200,\"statusText\":\"OK\",\"httpVersion\":\"HTTP/2.0\",\"headers\":[{\"name\":"
              "\"a\",\"value\":\"1\"}],\"bodyBase64\":\"aGkh\",\"bodySize\":3,\"headersSize\":6,\"timings\":{\"totalMs\":12.500000,"
              "\"ttfbMs\":3.000000},\"finalUrl\":\"http://h/\"}}");
}

TEST(RecordsWriter, BodyAsItsOwnBytesFollowsTheJsonAndItsNewline) {
    HttpResponse response;
    response.status = 200;
    // A newline inside a header value has to be escaped in the JSON. Written raw, it would be the
    // first newline found below and the answer would be split in the wrong place.
    response.headers = {{"x-line", "a\nb"}};
    // All 256 byte values and two more newlines make 258 bytes. The body thus holds newlines of
    // its own, which must arrive unchanged after the separator.
    for (int byte = 0; byte < 256; ++byte) response.body += static_cast<char>(byte);
    response.body += "\n\n";
    auto answer = write_send_result_with_body_bytes(response);
    auto newline = answer.find('\n');
    ASSERT_NE(newline, std::string::npos);
    auto head = Json::parse(answer.substr(0, newline));
    EXPECT_EQ(head["response"]["bodyBase64"], "");
    EXPECT_EQ(head["response"]["bodySize"], 258);
    EXPECT_EQ(head["response"]["headers"][0]["value"], "a\nb");
    EXPECT_EQ(answer.substr(newline + 1), response.body);

    // An error has no body, so nothing follows the newline.
    HttpSendResult error = new_http_error(HttpErrorKind::Timeout, "slow");
    EXPECT_EQ(write_send_result_with_body_bytes(error), write_send_result(error) + "\n");
}


// The answer as the JSON library writes it, for comparison with the hand-written writer. The
// timings are numbers with six decimals, which the library does not write, so they are put in
// as text afterwards.
std::string reference_answer(const HttpSendResult& result) {
    if (const auto* error = std::get_if<HttpError>(&result)) {
        return dump_json(Json{{"ok", false}, {"error", {{"kind", wire_name(error->kind)}, {"message", error->message}}}});
    }
    const auto& response = std::get<HttpResponse>(result);
    Json headers = Json::array();
    for (const auto& header : response.headers) headers.push_back({{"name", header.name}, {"value", header.value}});
    // These strings hold the place of the numbers until `put` replaces them, quotes included.
    Json timings = {{"totalMs", "@total"}};
    if (response.timings.ttfb_ms) timings["ttfbMs"] = "@ttfb";
    std::string body;
    {
        // Base64 by the bit, one character at a time.
        static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::size_t bits = response.body.size() * 8;
        // Takes six bits per character, the highest bit of each byte first, with zeros past the
        // end. The single byte FF gives 111111 and 110000, that is 63 and 48, so "/w", and padding
        // makes it "/w==".
        for (std::size_t bit = 0; bit < bits; bit += 6) {
            unsigned value = 0;
            for (std::size_t b = bit; b < bit + 6; ++b) {
                // The range check comes first, so the body is not read past its end when the last
                // group is incomplete.
                bool set = b < bits && (static_cast<unsigned char>(response.body[b / 8]) >> (7 - b % 8)) & 1;
                value = value << 1 | set;
            }
            body += ALPHABET[value];
        }
        while (body.size() % 4) body += '=';
    }
    auto text = dump_json(Json{{"ok", true},
                               {"response",
                                {{"status", response.status},
                                 {"statusText", response.status_text},
                                 {"httpVersion", response.http_version},
                                 {"headers", headers},
                                 {"bodyBase64", body},
                                 {"bodySize", response.body.size()},
                                 {"headersSize", response.headers_size},
                                 {"timings", timings},
                                 {"finalUrl", response.final_url}}}});
    // Replaces the first match only, so no text before the timings, such as a header value, may
    // equal a mark. A mark that is not found would make `replace` throw, which is why the call for
    // `ttfb` has the same condition as its key.
    auto put = [&](std::string_view mark, double value) {
        char number[64];
        // to_chars writes no terminating zero; the pointer it answers marks the end of the number.
        // 0.25 becomes 0.250000.
        auto end = std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 6).ptr;
        text.replace(text.find(mark), mark.size(), std::string(number, end));
    };
    put("\"@total\"", response.timings.total_ms);
    if (response.timings.ttfb_ms) put("\"@ttfb\"", *response.timings.ttfb_ms);
    return text;
}

// The fixed fields are chosen to be awkward: a total with more than six decimals, which must be
// rounded, and a URL with quotes, which must be escaped.
HttpResponse response_with(std::vector<HttpHeader> headers, std::string body) {
    HttpResponse response;
    response.status = 200;
    response.status_text = "OK";
    response.http_version = "HTTP/1.1";
    response.headers = std::move(headers);
    response.body = std::move(body);
    response.timings = {1234.5678905, 0.25};
    response.final_url = "http://h/p?q=\"x\"";
    return response;
}

TEST(RecordsWriter, AgreesWithTheJsonLibraryInBothForms) {
    std::mt19937 random(7);
    auto noise = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (auto& byte : bytes) byte = static_cast<char>(random());
        return bytes;
    };
    // The broken sequences include F4 90 80 80, which would be 0x110000, just above the last code
    // point. Both writers must put the same replacement characters in the same places. The
    // two-byte body is given with its length because its first byte is zero, where a plain literal
    // would end.
    std::vector<HttpSendResult> results = {
        HttpError{HttpErrorKind::Cancelled, "Request cancelled"},
        HttpError{HttpErrorKind::Other, "quote \" backslash \\ tab \t nul " + std::string(1, '\0') + " \x7F"},
        HttpError{HttpErrorKind::Dns, "bad \xE2\x82 truncated, \xC0\xAF overlong, \xED\xA0\x80 surrogate, \xF0\x9F\x92"},
        response_with({}, ""),
        response_with({{"content-type", "text/plain"}, {"set-cookie", "a=1"}, {"set-cookie", "b=\"2\""}}, "hi!"),
        response_with({{"x-latin", "caf\xE9"}, {"x-euro", "\xE2\x82\xAC and \xE2\x82"}, {"x-\xFF", "\xF4\x90\x80\x80"},
                       {"x-control", "a\x01b\x1F"}},
                      std::string("\x00\xFF", 2)),
    };
    // Body sizes around the encoder's block boundaries, and one of several blocks of slices.
    for (std::size_t size : {1u, 2u, 3u, 23u, 24u, 31u, 32u, 33u, 52u, 53u, 100u, 12289u, 300001u}) {
        results.emplace_back(std::in_place_type<HttpResponse>, response_with({{"n", std::to_string(size)}}, noise(size)));
    }
    // Without a time to first byte the `ttfbMs` key is left out, not written as null.
    auto untimed = response_with({}, "x");
    untimed.timings.ttfb_ms.reset();
    results.push_back(untimed);

    for (const auto& result : results) {
        auto expected = reference_answer(result);
        // Enough to tell which case failed; the largest body alone makes 400004 characters of
        // Base64.
        auto label = expected.substr(0, 120);
        EXPECT_EQ(write_send_result(result), expected) << label;
        // The string form must equal the JSON text encoded once more as a JSON string, so a quote
        // already escaped inside a value is escaped a second time.
        EXPECT_EQ(write_send_result(result, AnswerForm::JsonString), dump_json(Json(expected))) << label;
        if (const auto* response = std::get_if<HttpResponse>(&result)) {
            // Decodes the reference's Base64 back to the body, so a mistake in the bitwise encoder
            // above is noticed even if the writer agrees with it.
            auto decoded = files::decode_base64_strict(Json::parse(expected)["response"]["bodyBase64"].get<std::string>());
            ASSERT_TRUE(decoded) << decoded.message();
            EXPECT_EQ(*decoded, response->body) << "the reference's own Base64";
        }
    }
}

TEST(Base64Appender, PiecesOfEveryLengthMakeTheWholeText) {
    std::mt19937 random(11);
    std::string bytes(200, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    // Every way to cut the first 12 bytes into pieces, and long runs of pieces of one length
    // (0 to 40: every remainder by 3, and around the vector encoder's block sizes).
    std::vector<std::vector<std::size_t>> cuts;
    // Twelve bytes have 11 gaps, and each bit says whether to cut at one of them, which makes 2048
    // series. Mask 0 gives one piece of 12, mask 1 gives pieces of 1 and 11, and mask 2047 gives
    // twelve single bytes.
    for (unsigned mask = 0; mask < (1u << 11); ++mask) {
        std::vector<std::size_t> sizes{1};
        for (unsigned bit = 0; bit < 11; ++bit) {
            if (mask >> bit & 1) sizes.push_back(1);
            else ++sizes.back();
        }
        cuts.push_back(sizes);
    }
    for (std::size_t length = 0; length <= 40; ++length) {
        std::vector<std::size_t> sizes;
        // A length of 0 still advances by 1, or the loop would not end; it gives 200 empty pieces,
        // and the final entry then carries all the bytes. For other lengths the loop already
        // covers the buffer and the final entry is an empty piece.
        for (std::size_t total = 0; total < bytes.size(); total += std::max<std::size_t>(length, 1)) sizes.push_back(length);
        sizes.push_back(bytes.size());  // whatever is left
        cuts.push_back(sizes);
    }
    for (const auto& sizes : cuts) {
        // Both texts start with the same prefix, which shows that the encoder appends and that its
        // grouping by three does not depend on what `out` already holds.
        std::string out = "head:", expected = "head:";
        Base64Appender appender;
        std::size_t at = 0;
        for (auto size : sizes) {
            // `substr` shortens a piece that runs past the end: with length 7 the 29th piece has 4
            // bytes. `at` grows by the real size, so it stays within the buffer, and at its very
            // end the piece is empty.
            auto piece = std::string_view(bytes).substr(at, size);
            appender.add(out, piece);
            at += piece.size();
        }
        // Must follow the last piece: only then is it known that one or two leftover bytes will
        // not be completed to a group of three and need padding.
        appender.finish(out);
        // Encodes just the bytes that were handed over: 12 for the series made from masks, 200 for
        // the runs of one length.
        append_base64(expected, std::string_view(bytes).substr(0, at));
        EXPECT_EQ(out, expected) << "pieces: " << sizes.size() << ", first " << sizes[0] << ", bytes " << at;
    }
}

}  // namespace
}  // namespace vl::http
