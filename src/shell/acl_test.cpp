/*
 * Pins down how glob_match treats "*": it may span slashes or stand for nothing, while the text
 * around it must match exactly, case included.
 */
#include "shell/acl.h"

#include <gtest/gtest.h>

namespace vl::shell {

TEST(Glob, MatchesWholeText) {
    EXPECT_TRUE(glob_match("https://*", "https://a/b/c"));
    EXPECT_TRUE(glob_match("http://localhost:*/*", "http://localhost:8080/"));
    EXPECT_FALSE(glob_match("http://localhost:*/*", "http://localhost:8080"));
    EXPECT_FALSE(glob_match("main", "Main"));
    EXPECT_TRUE(glob_match("*", ""));
    EXPECT_FALSE(glob_match("a*b", "a"));
}

}  // namespace vl::shell
