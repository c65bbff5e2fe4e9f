#include "http/in_flight.h"

#include <gtest/gtest.h>

namespace vl::http {
namespace {

std::string body_of(std::size_t size) {
    std::string body;
    for (std::size_t i = 0; i < size; ++i) body += static_cast<char>(i * 31 % 251);
    return body;
}

TEST(InFlightBodies, PartsAddUpToTheBodyWhichIsLetGoOnceAllAreRead) {
    auto body = body_of(2 * BODY_PART_BYTES + 5);
    InFlight in_flight;
    in_flight.keep_body("r", body, 100);
    EXPECT_FALSE(in_flight.part("other", 0));
    EXPECT_FALSE(in_flight.part("r", body.size())) << "past the end";

    std::string read;
    for (std::uint64_t offset = 100; offset < body.size(); offset += BODY_PART_BYTES) {
        auto part = in_flight.part("r", offset);
        ASSERT_TRUE(part) << offset;
        read += *part;
    }
    EXPECT_EQ(read, body.substr(100));
    EXPECT_FALSE(in_flight.part("r", 0)) << "the last part let the body go";

    // The page asks for the next part while one comes: the last may be read before the others.
    in_flight.keep_body("r", body, BODY_PART_BYTES);
    EXPECT_EQ(in_flight.part("r", 2 * BODY_PART_BYTES), body.substr(2 * BODY_PART_BYTES));
    EXPECT_EQ(in_flight.part("r", BODY_PART_BYTES), body.substr(BODY_PART_BYTES, BODY_PART_BYTES));
    EXPECT_FALSE(in_flight.part("r", BODY_PART_BYTES)) << "all its parts let the body go";
}

TEST(InFlightBodies, ACancelLetsTheBodyGo) {
    InFlight in_flight;
    in_flight.keep_body("r", body_of(2 * BODY_PART_BYTES));
    in_flight.keep_body("other", "body");
    in_flight.cancel("r");
    EXPECT_FALSE(in_flight.part("r", BODY_PART_BYTES));
    EXPECT_EQ(in_flight.part("other", 0), "body");
}

TEST(InFlightBodies, ALaterBodyReplacesAndWhatIsKeptIsBoundedInBytes) {
    InFlight in_flight(10);
    in_flight.keep_body("r", "first");
    in_flight.keep_body("r", "second");
    EXPECT_EQ(in_flight.part("r", 1), "econd");

    // However many there are, bodies that fit the bound are all kept.
    for (int i = 0; i < 10; ++i) in_flight.keep_body("k" + std::to_string(i), "x");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(in_flight.part("k" + std::to_string(i), 0), "x") << i;

    // Past it the oldest go first, and what was read or cancelled no longer counts.
    for (const char* id : {"a", "b", "c"}) in_flight.keep_body(id, "1234");
    EXPECT_FALSE(in_flight.part("a", 0)) << "the oldest was let go";
    in_flight.cancel("b");
    in_flight.keep_body("d", "123456");
    EXPECT_EQ(in_flight.part("c", 0), "1234");
    EXPECT_EQ(in_flight.part("d", 0), "123456");
}

}  // namespace
}  // namespace vl::http
