// The message a second launch sends the running program: anything on the socket is read, and
// what is read, written and read again is the same.

#include "fuzz_support.h"
#include "shell/single_instance.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto message = shell::decode_hand_over(fuzz::text_of(data, size));
    if (!message) return 0;
    auto again = shell::decode_hand_over(shell::encode_hand_over(*message));
    fuzz::require(again && again->working_directory == message->working_directory && again->args == message->args);
    return 0;
}
