#include "http/records.h"

#include <gtest/gtest.h>

namespace vl::http {
namespace {

Json full_spec() {
    return Json::parse(R"({"requestId":"r","method":"GET","url":"http://h/","headers":[{"name":"a","value":"b"}],
        "body":{"kind":"none"},"timeoutMs":0,"followRedirects":true,"maxRedirects":0,"verifySsl":true})");
}

TEST(RecordsReader, ReadsStrictly) {
    struct Case {
        std::string patch;  // top-level keys that replace those of the full spec
        std::string refusal;  // empty: read
    };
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
        for (auto& [key, item] : patch.items()) value[key] = item;
        auto spec = read_request_spec(value);
        if (c.refusal.empty()) {
            EXPECT_TRUE(spec) << c.patch << ": " << spec.message();
        } else {
            ASSERT_FALSE(spec) << c.patch;
            EXPECT_NE(spec.message().find(c.refusal), std::string::npos) << spec.message();
        }
    }
    auto missing = full_spec();
    missing.erase("verifySsl");
    EXPECT_EQ(read_request_spec(missing).message(), "missing field `verifySsl` in HttpRequestSpec");
}

TEST(RecordsReader, ContentTypeAbsentNullOrEmpty) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"kind":"file","name":"n","path":"/p","fileName":"f"})", std::nullopt},
        {R"({"kind":"file","name":"n","path":"/p","fileName":"f","contentType":null})", std::nullopt},
        {R"({"kind":"file","name":"n","path":"/p","fileName":"f","contentType":""})", ""},
        {R"(["file","n","/p","f","text/plain"])", "text/plain"},
    };
    for (const auto& [part, type] : cases) {
        auto value = full_spec();
        value["body"] = Json{{"kind", "multipart"}, {"parts", Json::array({Json::parse(part)})}};
        auto spec = read_request_spec(value);
        ASSERT_TRUE(spec) << part << ": " << spec.message();
        auto& read = std::get<FilePart>(std::get<MultipartBody>(spec->body).parts[0]);
        EXPECT_EQ(read.content_type, type) << part;
    }
}

TEST(RecordsReader, ArrayForms) {
    auto nine = Json::parse(R"(["r","POST","http://h/",[["a","b"]],["text","hi"],5,false,3,true])");
    auto spec = read_request_spec(nine);
    ASSERT_TRUE(spec) << spec.message();
    EXPECT_EQ(spec->headers, (std::vector<HttpHeader>{{"a", "b"}}));
    EXPECT_EQ(std::get<TextBody>(spec->body).text, "hi");
    EXPECT_EQ(spec->max_redirects, 3u);
    nine.erase(8);
    EXPECT_EQ(read_request_spec(nine).message(), "invalid length 8, expected HttpRequestSpec with 9 elements");
}

TEST(RecordsWriter, WritesKeysInOrderAndNeverInvalidUtf8) {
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
    EXPECT_EQ(write_send_result(response),
              "{\"ok\":true,\"response\":{\"status\":200,\"statusText\":\"OK\",\"httpVersion\":\"HTTP/2.0\",\"headers\":[{\"name\":"
              "\"a\",\"value\":\"1\"}],\"bodyBase64\":\"aGkh\",\"bodySize\":3,\"headersSize\":6,\"timings\":{\"totalMs\":12.500000,"
              "\"ttfbMs\":3.000000},\"finalUrl\":\"http://h/\"}}");
}

}  // namespace
}  // namespace vl::http
