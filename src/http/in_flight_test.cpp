#include "http/in_flight.h"

#include <gtest/gtest.h>

namespace vl::http {
namespace {

std::string body_of(std::size_t size) {
    std::string body;
    for (std::size_t i = 0; i < size; ++i) body += static_cast<char>(i * 31 % 251);
    return body;
}

TEST(InFlightBodies, PartsAddUpToTheBodyWhichIsLetGoAfterItsLast) {
    auto body = body_of(2 * BODY_PART_BYTES + 5);
    InFlight in_flight;
    in_flight.keep_body("r", body);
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
}

TEST(InFlightBodies, ACancelLetsTheBodyGo) {
    InFlight in_flight;
    in_flight.keep_body("r", body_of(2 * BODY_PART_BYTES));
    in_flight.keep_body("other", "body");
    in_flight.cancel("r");
    EXPECT_FALSE(in_flight.part("r", BODY_PART_BYTES));
    EXPECT_EQ(in_flight.part("other", 0), "body");
}

TEST(InFlightBodies, ALaterBodyReplacesAndOnlyTheLatestFewAreKept) {
    InFlight in_flight;
    in_flight.keep_body("r", "first");
    in_flight.keep_body("r", "second");
    EXPECT_EQ(in_flight.part("r", 1), "econd");

    for (std::size_t i = 0; i <= InFlight::KEPT_BODIES; ++i) in_flight.keep_body("k" + std::to_string(i), "body");
    EXPECT_FALSE(in_flight.part("k0", 0)) << "the oldest was let go";
    for (std::size_t i = 1; i <= InFlight::KEPT_BODIES; ++i) EXPECT_EQ(in_flight.part("k" + std::to_string(i), 0), "body");
}

}  // namespace
}  // namespace vl::http
