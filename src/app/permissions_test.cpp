// The program's permission set, through the shell's checks.

#include "app/permissions.h"

#include <gtest/gtest.h>

namespace vl::app {

using shell::check_call;
using shell::check_open_url;
using shell::ContentOrigin;

TEST(Acl, AdmitsOnlyGrantedCommandsFromMainWithOwnContent) {
    auto set = permission_set(false);
    struct Case {
        const char* command;
        const char* window;
        ContentOrigin origin;
        const char* refusal;  // nullptr: admitted
    };
    const Case cases[] = {
        {"app_info", "main", ContentOrigin::Embedded, nullptr},
        {"http_send", "main", ContentOrigin::Embedded, nullptr},
        {"sql.execute", "main", ContentOrigin::Embedded, nullptr},
        {"process.restart", "main", ContentOrigin::Embedded, nullptr},
        {"sql.close", "main", ContentOrigin::Embedded, "Command sql.close not allowed by ACL"},
        {"process.exit", "main", ContentOrigin::Embedded, "Command process.exit not allowed by ACL"},
        {"dialog.open", "main", ContentOrigin::Embedded, "Command dialog.open not allowed by ACL"},
        {"window.close", "main", ContentOrigin::Embedded, "Command window.close not allowed by ACL"},
        {"app_info", "other", ContentOrigin::Embedded, "Command app_info not allowed by ACL"},
        {"app_info", "main", ContentOrigin::Other, "Command app_info not allowed by ACL"},
        {"http-send", "main", ContentOrigin::Embedded, "Command http-send not found"},
        {"HTTP_SEND", "main", ContentOrigin::Embedded, "Command HTTP_SEND not found"},
        {"bench.collect_garbage", "main", ContentOrigin::Embedded, "Command bench.collect_garbage not allowed by ACL"},
    };
    for (const auto& c : cases) {
        auto result = check_call(set, c.command, c.window, c.origin);
        if (c.refusal) {
            ASSERT_FALSE(result) << c.command << " from " << c.window;
            EXPECT_EQ(result.message(), c.refusal);
        } else {
            EXPECT_TRUE(result) << c.command << " from " << c.window;
        }
    }
}

TEST(Acl, AdmitsTheBenchmarksCollectionOnlyWhenStartedForIt) {
    for (bool bench : {false, true}) {
        auto set = permission_set(bench);
        EXPECT_EQ(bool(check_call(set, "bench.collect_garbage", "main", ContentOrigin::Embedded)), bench);
        EXPECT_FALSE(check_call(set, "bench.collect_garbage", "other", ContentOrigin::Embedded));
        EXPECT_TRUE(check_call(set, "http_send", "main", ContentOrigin::Embedded));
    }
}

TEST(Acl, OpenUrlScope) {
    auto set = permission_set();
    struct Case {
        const char* url;
        bool allowed;
        const char* opened = nullptr;  // what goes to the system when it differs from `url`
    };
    const Case cases[] = {
        {"https://example.com", true},
        // A scheme is the same in any case; the system is given the lower-case form.
        {"HTTPS://example.com/Docs", true, "https://example.com/Docs"},
        {"Https://example.com", true, "https://example.com"},
        {"HTTP://localhost:4000/", true, "http://localhost:4000/"},
        {"HtTp://127.0.0.1:8080/x", true, "http://127.0.0.1:8080/x"},
        {"HTTP://example.com:80/", false},
        {"FILE:///etc/passwd", false},
        {"HTTP://localhost:1@evil.example/", false},
        {"https://example.com/docs?x=1", true},
        {"http://localhost:4000/", true},
        {"http://127.0.0.1:8080/callback?code=1", true},
        {"http://localhost/", false},         // no port
        {"http://localhost:4000", false},     // nothing after the port
        {"http://example.com:80/", false},    // http on another host
        {"mailto:someone@example.com", false},
        {"tel:+123", false},
        {"file:///etc/passwd", false},
        // User information would hide the real host behind the allowed prefix.
        {"http://localhost:1@evil.example/", false},
        {"http://127.0.0.1:80@evil.example/x", false},
        {"https://user:pass@example.com/", false},
        {"http://localhost:1\\@evil.example/", false},
        {"https://example.com/a b", false},
    };
    for (const auto& c : cases) {
        auto result = check_open_url(set, c.url);
        EXPECT_EQ(result.ok(), c.allowed) << c.url;
        if (result) {
            EXPECT_EQ(*result, c.opened ? c.opened : c.url);
        }
        if (!c.allowed) {
            EXPECT_EQ(result.message(), std::string("Not allowed to open url ") + c.url);
        }
    }
}

}  // namespace vl::app
