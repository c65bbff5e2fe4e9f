// A launch's arguments (NUL-separated here), of which only a lone link of our scheme is taken.

#include <array>

#include "fuzz_support.h"
#include "shell/deep_links.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto args = fuzz::split(fuzz::text_of(data, size), '\0');
    static constexpr std::array<std::string_view, 1> schemes = {"velloran"};
    // A link is the one argument itself, its scheme lower-cased.
    if (auto link = shell::link_from_args(args, schemes)) fuzz::require(args.size() == 2 && link->size() == args[1].size());
    return 0;
}
