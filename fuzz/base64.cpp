// The strict Base64 reader of saved files: what it accepts, the writer gives back unchanged.

#include "files/save_base64.h"
#include "fuzz_support.h"
#include "http/base64.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text_of(data, size);
    auto bytes = files::decode_base64_strict(text);
    if (!bytes) return 0;
    std::string again;
    http::append_base64(again, *bytes);
    fuzz::require(again == text);
    return 0;
}
