/*
 * Tests VL_TRY through small functions that use it, with a failure type that carries a code
 * besides its message. Counters and step lists show which statements ran after each try, so an
 * early return is visible and not just the final result.
 */
#include "base/result.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

struct CodedError {
    int code;
    std::string message;
};

// The value is move-only, so the callers compile only if VL_TRY moves it out of the Result instead
// of copying it.
Result<std::unique_ptr<int>, CodedError> make(int n) {
    if (n < 0) return CodedError{n, "negative"};
    return std::make_unique<int>(n);
}

// Adds the two values; `steps` records how far it got, so an early return shows.
Result<int, CodedError> add(int a, int b, std::vector<int>& steps) {
    auto first = VL_TRY(make(a));
    steps.push_back(1);
    auto second = VL_TRY(make(b));
    steps.push_back(2);
    return *first + *second;
}

Result<Unit> checked(bool good, int& after) {
    // The first arm is spelled as a Result because the two arms need a common type; the Error from
    // fail converts to it.
    VL_TRY(good ? Result<Unit>(Unit{}) : fail("refused"));
    ++after;
    return Unit{};
}

TEST(Result, TryReturnsTheFirstFailureAndStopsThere) {
    struct Case {
        int a, b;
        bool ok;
        int value_or_code;
        std::vector<int> steps;
    };
    // With 2 and -7 the first try succeeds and records step 1, then the second returns code -7
    // before step 2. With -1 first, no step is recorded.
    const Case cases[] = {
        {2, 3, true, 5, {1, 2}},
        {-1, 3, false, -1, {}},
        {2, -7, false, -7, {1}},
    };
    for (const auto& c : cases) {
        std::vector<int> steps;
        auto sum = add(c.a, c.b, steps);
        ASSERT_EQ(sum.ok(), c.ok) << c.a << "+" << c.b;
        EXPECT_EQ(c.ok ? *sum : sum.error().code, c.value_or_code);
        EXPECT_EQ(steps, c.steps) << c.a << "+" << c.b;
        if (!c.ok) {
            EXPECT_EQ(sum.message(), "negative");
        }
    }

    int after = 0;
    auto refused = checked(false, after);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message(), "refused");
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(checked(true, after));
    EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace vl
