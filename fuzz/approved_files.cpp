// The list of files the user picked, as read back from disk: what it reads, it writes and reads
// back the same.

#include "files/approved_files.h"
#include "fuzz_support.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto paths = files::parse_approved_list(fuzz::text_of(data, size));
    fuzz::require(files::parse_approved_list(files::serialize_approved_list(paths)) == paths);
    return 0;
}
