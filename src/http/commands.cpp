/*
 * Answers the commands that send a request, fetch more of a kept response body and cancel a send.
 * A command reads its arguments and shared state, rejecting the call at the first one it cannot
 * get, then works through InFlight, keyed by the request id. A send that leaves a large body there
 * lets http_body_command serve later parts by offset.
 */
#include "http/commands.h"

#include <unordered_set>

#include "base/args.h"
#include "base/format.h"
#include "http/transport.h"

namespace vl::http {

HttpSendResult run_send(const HttpRequestSpec& spec, InFlight& in_flight, files::ApprovedFiles& approved,
                        std::optional<AnswerForm> encode_for, const std::function<void(HttpSendResult&)>& before_end) {
    auto paths = body_file_paths(spec.body);
    if (!paths.empty()) {
        std::unordered_set<std::string> picked;
        {
            // The paths are copied under the lock and checked after its release, so the mutex is
            // not held during the send.
            std::lock_guard lock(approved.mutex);
            picked.insert(approved.paths.begin(), approved.paths.end());
        }
        for (const auto& path : paths) {
            // Paths are compared as exact strings. The first one not picked ends the run before
            // begin, so there is no registration to undo.
            if (!picked.contains(path)) {
                return new_http_error(HttpErrorKind::FileNotFound,
                                      format("Choose the file again: {} wasn't picked on this device.", path));
            }
        }
    }
    // The token ties the transport to this registration, and end must follow with the same id.
    auto token = in_flight.begin(spec.request_id);
    auto result = send_request(spec, token, encode_for);
    if (before_end) before_end(result);
    in_flight.end(spec.request_id);
    return result;
}

Result<HttpRequestSpec> read_spec_argument(const Call& call) {
    auto value = args::value(call, "spec");
    if (!value) return value.error();
    auto spec = read_request_spec(*value);
    // The reader's message is wrapped with the command and argument names here, so a caller can
    // reject with it as it stands.
    if (!spec) return fail(args::wrong_type_message(call.command, "spec", spec.message()));
    return spec;
}

void http_send_command(const Call& call) {
    auto spec = read_spec_argument(call);
    if (!spec) return call.reject(spec.message());
    auto in_flight = call.state<InFlight>("state");
    if (!in_flight) return call.reject(in_flight.message());
    auto approved = call.state<files::ApprovedFiles>("approved");
    if (!approved) return call.reject(approved.message());
    // The interface takes the body as its own bytes behind the JSON: nothing of it is encoded,
    // and the page keeps one copy. Other callers get the result's JSON, written in one pass.
    // A large body's first part comes in the answer, the rest with `http_body`.
    // The rest of a large body is kept while the send is still registered: a cancel from then
    // on lets it go.
    if (auto as = call.args.find("bodyAs"); as != call.args.end() && *as == "bytes") {
        std::string answer;
        run_send(*spec, **in_flight, **approved, std::nullopt, [&](HttpSendResult& result) {
            // Written before the body is moved out below, since the result no longer holds it
            // afterwards.
            answer = write_send_result_with_body_bytes(result, BODY_PART_BYTES);
            if (auto* response = std::get_if<HttpResponse>(&result); response && response->body.size() > BODY_PART_BYTES) {
                (*in_flight)->keep_body(spec->request_id, std::move(response->body), BODY_PART_BYTES);
            }
        });
        return call.resolve_serialized(std::move(answer));
    }
    // One constant serves both calls, so the form asked of the send and the form written cannot
    // differ.
    constexpr auto form = AnswerForm::Json;
    call.resolve_serialized(write_send_result(run_send(*spec, **in_flight, **approved, form), form));
}

void http_body_command(const Call& call) {
    auto id = args::text(call, "requestId");
    if (!id) return call.reject(id.message());
    auto offset = args::value(call, "offset");
    if (!offset) return call.reject(offset.message());
    // Negative numbers, fractions and strings are refused here, so the conversions to uint64_t
    // below cannot wrap or truncate: -1 is rejected and does not become a huge offset.
    if (!offset->is_number_unsigned()) return call.reject(args::wrong_type_message(call.command, "offset", "a byte offset"));
    auto in_flight = call.state<InFlight>("state");
    if (!in_flight) return call.reject(in_flight.message());
    auto part = (*in_flight)->part(*id, offset->get<std::uint64_t>());
    if (!part) return call.reject(format("No response body is kept for {} from byte {}", *id, offset->get<std::uint64_t>()));
    call.resolve_serialized(std::move(*part));
}

void http_cancel_command(const Call& call) {
    auto id = args::text(call, "requestId");
    if (!id) return call.reject(id.message());
    auto in_flight = call.state<InFlight>("state");
    if (!in_flight) return call.reject(in_flight.message());
    (*in_flight)->cancel(*id);
    // The outcome of the cancel is not reported; the caller just gets null.
    call.resolve(nullptr);
}

}  // namespace vl::http
