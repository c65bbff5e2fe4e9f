#include "base/args.h"

#include <gtest/gtest.h>

namespace vl {

namespace {

Call call_with(std::string command, Json args) {
    Call call;
    call.command = std::move(command);
    call.args = std::move(args);
    return call;
}

}  // namespace

TEST(Args, NamesTheMissingKey) {
    auto call = call_with("secure_store_set", {{"key", "k"}});
    auto value = args::text(call, "value");
    ASSERT_FALSE(value);
    EXPECT_EQ(value.message(),
              "invalid args `value` for command `secure_store_set`: command secure_store_set missing required key value");
}

TEST(Args, RefusesWrongTypesWithoutCoercion) {
    const Json wrong[] = {Json(5), Json(nullptr), Json(true), Json::array(), Json::object()};
    for (const auto& value : wrong) {
        auto call = call_with("secure_store_get", {{"key", value}});
        auto read = args::text(call, "key");
        ASSERT_FALSE(read) << value;
        EXPECT_TRUE(read.message().starts_with("invalid args `key` for command `secure_store_get`: invalid type:"))
            << read.message();
    }
}

TEST(Args, ReadsTextAndLists) {
    auto call = call_with("files_exist", {{"paths", {"/a", "/b"}}, {"key", ""}});
    EXPECT_EQ(*args::text(call, "key"), "");
    EXPECT_EQ(args::text_list(call, "paths")->size(), 2u);
    auto bad = call_with("files_exist", {{"paths", {"/a", 1}}});
    EXPECT_FALSE(args::text_list(bad, "paths"));
}

}  // namespace vl
