#include "shell/single_instance.h"

#include <gtest/gtest.h>

namespace vl::shell {

TEST(SingleInstance, HandOverMessageRoundTrips) {
    HandOver message{"/home/a b", {"/bin/velloran", "velloran://x?y=\"1\"", "\xC3\xA9"}};
    auto decoded = decode_hand_over(encode_hand_over(message));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->working_directory, message.working_directory);
    EXPECT_EQ(decoded->args, message.args);
    EXPECT_FALSE(decode_hand_over("{\"cwd\": 1, \"args\": []}"));
    EXPECT_FALSE(decode_hand_over("not json"));
}

}  // namespace vl::shell
