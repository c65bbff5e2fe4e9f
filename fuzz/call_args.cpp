// Any command's arguments: the call's JSON text and the typed readers every command uses.

#include "base/args.h"
#include "fuzz_support.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto args = args::read_call_args("fuzz_command", fuzz::text_of(data, size));
    if (!args) return 0;
    Call call{.command = "fuzz_command", .args = std::move(*args)};
    if (!call.args.is_object()) return 0;
    for (const auto& [key, _] : call.args.items()) {
        (void)args::text(call, key);
        (void)args::text_list(call, key);
        (void)args::value(call, key);
    }
    (void)args::text(call, "missing");
    return 0;
}
