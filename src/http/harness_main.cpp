// velloran-http: test infrastructure, not a product feature. Reads one HttpRequestSpec as JSON
// on standard input and writes the HttpSendResult JSON on standard output, through the same
// code as `http_send`. Paths given with --approved count as picked on this device.
//
//   velloran-http [--approved PATH]... [--as-command-answer | --as-bytes] [--repeat N] < spec.json
// With --as-command-answer the answer is built and written as `http_send` gives it to the
// interface: the JSON text inside a JSON string, held whole before it is handed on.
// With --as-bytes the body is taken and written as `http_send` gives it to the web view: the
// result's JSON, a newline, then the body's own bytes (all of them, not only the first part).
// With --repeat N the spec is sent N times in this one process, each send timed alone (start-up
// left out); the milliseconds of each go to standard error, one a line, and the last answer is
// written.
// Exit status: 0 with an answer written, 2 when the spec is refused (the reason on stderr).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

#include "base/json.h"
#include "http/commands.h"

int main(int argc, char** argv) {
    vl::files::ApprovedFiles approved;
    auto form = vl::http::AnswerForm::Json;
    bool as_bytes = false;
    long repeat = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--approved" && i + 1 < argc) {
            approved.paths.push_back(argv[++i]);
        } else if (arg == "--as-command-answer") {
            form = vl::http::AnswerForm::JsonString;
        } else if (arg == "--as-bytes") {
            as_bytes = true;
        } else if (arg == "--repeat" && i + 1 < argc && (repeat = std::strtol(argv[i + 1], nullptr, 10)) > 0) {
            ++i;
        } else {
            std::fprintf(stderr, "usage: velloran-http [--approved PATH]... [--as-command-answer | --as-bytes] [--repeat N] < spec.json\n");
            return 2;
        }
    }
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    auto json = vl::Json::parse(input, nullptr, false);
    if (json.is_discarded()) {
        std::fprintf(stderr, "the input is not JSON\n");
        return 2;
    }
    auto spec = vl::http::read_request_spec(json);
    if (!spec) {
        std::fprintf(stderr, "%s\n", spec.message().c_str());
        return 2;
    }
    vl::http::InFlight in_flight;
    std::string answer;
    for (long run = 0; run < repeat; ++run) {
        auto start = std::chrono::steady_clock::now();
        if (as_bytes) {
            answer = vl::http::write_send_result_with_body_bytes(vl::http::run_send(*spec, in_flight, approved, std::nullopt));
        } else {
            auto result = vl::http::run_send(*spec, in_flight, approved, form);
            // Built whole and in place, exactly as `http_send` builds the answer it hands to the responder.
            answer = vl::http::write_send_result(std::move(result), form);
        }
        if (repeat > 1) {
            std::fprintf(stderr, "%.3f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
