// The `http_send` call as the page sends it: the call's JSON, the strict spec reader, and what
// the transport builds from a spec before anything is sent (the form bodies).

#include "base/args.h"
#include "fuzz_support.h"
#include "http/form.h"
#include "http/multipart.h"
#include "http/records.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto args = args::read_call_args("http_send", fuzz::text_of(data, size));
    if (!args || !args->is_object() || !args->contains("spec")) return 0;
    auto spec = http::read_request_spec((*args)["spec"]);
    if (!spec) return 0;
    (void)http::body_file_paths(spec->body);
    (void)http::write_send_result(http::HttpError{http::HttpErrorKind::Other, spec->url});
    if (auto* form = std::get_if<http::UrlencodedBody>(&spec->body)) (void)http::serialize_urlencoded(form->fields);
    if (auto* multipart = std::get_if<http::MultipartBody>(&spec->body)) {
        // Text parts only: a file part would read whatever path the input names.
        std::vector<http::MultipartPart> parts;
        for (const auto& part : multipart->parts)
            if (std::holds_alternative<http::TextPart>(part)) parts.push_back(part);
        auto stream = http::build_multipart(parts, http::new_boundary());
        fuzz::require(static_cast<bool>(stream));
        std::uint64_t read = 0;
        char buffer[4096];
        for (long n; (n = stream->read(buffer, sizeof buffer)) > 0;) read += static_cast<std::uint64_t>(n);
        fuzz::require(read == stream->size());
    }
    return 0;
}
