#include "shell/deep_links.h"

#include <gtest/gtest.h>

namespace vl::shell {

TEST(DeepLinks, TakesOnlyASingleLinkOfOurScheme) {
    const std::string_view schemes[] = {"velloran"};
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {{"/bin/velloran", "velloran://open/item/1"}, "velloran://open/item/1"},
        {{"/bin/velloran", "VELLORAN://auth/callback?code=x"}, "velloran://auth/callback?code=x"},
        {{"/bin/velloran"}, std::nullopt},
        {{"/bin/velloran", "velloran://a", "velloran://b"}, std::nullopt},
        {{"/bin/velloran", "https://example.com"}, std::nullopt},
        {{"/bin/velloran", "not a url"}, std::nullopt},
        {{"/bin/velloran", "--automation"}, std::nullopt},
        {{"/bin/velloran", "velloran:"}, "velloran:"},
        {{"/bin/velloran", "velloran://x\ny"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(link_from_args(c.args, schemes), c.link) << (c.args.size() > 1 ? c.args[1] : "(none)");
    }
}

TEST(DeepLinks, DesktopEntryQuotesTheProgram) {
    auto text = desktop_entry_text("Velloran", "/opt/my \"apps\"/velloran", "velloran");
    EXPECT_NE(text.find("Exec=\"/opt/my \\\\\"apps\\\\\"/velloran\" %u\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=x-scheme-handler/velloran;\n"), std::string::npos);
}

}  // namespace vl::shell
