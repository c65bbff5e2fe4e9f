// A response head as a server may send it, line by line, and the answer head written from it.

#include "fuzz_support.h"
#include "http/content_decoding.h"
#include "http/records.h"
#include "http/response_head.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    http::HeadLines head;
    for (const auto& line : fuzz::split(fuzz::text_of(data, size), '\n')) (void)http::take_head_line(head, line + "\n");
    (void)http::coding_of(http::content_coding(head.lines));
    fuzz::require(http::announced_length(head.lines, 1000) <= 1000);
    auto response = http::response_head(head.status, head.version, head.lines);
    (void)http::answer_head(response, http::AnswerForm::Json);
    (void)http::answer_head(response, http::AnswerForm::JsonString);
    (void)http::write_send_result(response);
    return 0;
}
