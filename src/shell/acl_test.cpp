#include "shell/acl.h"

#include <gtest/gtest.h>

#include "app/permissions.h"

namespace vl::shell {

TEST(Glob, MatchesWholeText) {
    EXPECT_TRUE(glob_match("https://*", "https://a/b/c"));
    EXPECT_TRUE(glob_match("http://localhost:*/*", "http://localhost:8080/"));
    EXPECT_FALSE(glob_match("http://localhost:*/*", "http://localhost:8080"));
    EXPECT_FALSE(glob_match("main", "Main"));
    EXPECT_TRUE(glob_match("*", ""));
    EXPECT_FALSE(glob_match("a*b", "a"));
}

TEST(Acl, AdmitsOnlyGrantedCommandsFromMainWithOwnContent) {
    auto set = app::permission_set();
    struct Case {
        const char* command;
        const char* window;
        ContentOrigin origin;
        bool allowed;
    };
    const Case cases[] = {
        {"app_info", "main", ContentOrigin::Embedded, true},
        {"http_send", "main", ContentOrigin::Embedded, true},
        {"sql.execute", "main", ContentOrigin::Embedded, true},
        {"process.restart", "main", ContentOrigin::Embedded, true},
        {"sql.close", "main", ContentOrigin::Embedded, false},
        {"process.exit", "main", ContentOrigin::Embedded, false},
        {"dialog.open", "main", ContentOrigin::Embedded, false},
        {"window.close", "main", ContentOrigin::Embedded, false},
        {"app_info", "other", ContentOrigin::Embedded, false},
        {"app_info", "main", ContentOrigin::Other, false},
        {"http-send", "main", ContentOrigin::Embedded, false},
    };
    for (const auto& c : cases) {
        auto result = check_call(set, c.command, c.window, c.origin);
        EXPECT_EQ(result.ok(), c.allowed) << c.command << " from " << c.window;
        if (!c.allowed) {
            EXPECT_EQ(result.message(), std::string("Command ") + c.command + " not allowed by ACL");
        }
    }
}

TEST(Acl, OpenUrlScope) {
    auto set = app::permission_set();
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com", true},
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
        if (!c.allowed) {
            EXPECT_EQ(result.message(), std::string("Not allowed to open url ") + c.url);
        }
    }
}

}  // namespace vl::shell
