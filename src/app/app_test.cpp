/*
 * Checks the setting that switches updates on, the device name, command dispatch, the page's
 * content policy and the decoding of embedded files. The dispatcher tests give a Call its state
 * registry and a capturing responder, then read the answer or the rejection from that responder
 * once dispatch returns. The policy tests take a new context from generated_context and compare
 * the text that shell::compose_csp makes of it. Cases kept in tables add their input to the
 * failure message, since one assertion serves the whole table.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/capture_responder.h"

#include "app/app_info.h"
#include "app/context.h"
#include "app/embedded_assets.h"
#include "app/dispatcher.h"
#include "app/updates.h"

namespace vl::app {
namespace {

using Capture = CaptureResponder;

Json settings_with_key(Json key) { return {{"updater", {{"pubkey", std::move(key)}}}}; }

}  // namespace

TEST(UpdatesEnabled, OnlyANonBlankKeyEnablesUpdates) {
    struct Case {
        Json settings;
        bool enabled;
    };
    const Case cases[] = {
        {settings_with_key("RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3"), true},
        {settings_with_key(""), false},
        {settings_with_key(" \t\r\n"), false},
        {settings_with_key("\xE2\x80\x83\xE3\x80\x80"), false},  // em space, ideographic space
        {settings_with_key(5), false},
        {settings_with_key(Json::object()), false},
        {Json{{"updater", Json::object()}}, false},
        {Json::object(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(updates_enabled(c.settings), c.enabled) << c.settings.dump();
}

TEST(AppInfo, DeviceNameIsCutAndFallsBack) {
    std::string eighty(80, 'a');
    EXPECT_EQ(device_name_from(eighty), eighty);
    EXPECT_EQ(device_name_from(eighty + "b"), eighty);
    std::string astral;
    // Each of these characters takes four bytes but is one code point. The 81 of them make 324
    // bytes, and the expected 320 bytes are 80 whole characters, so a cut that counted bytes would
    // fail here.
    for (int i = 0; i < 81; ++i) astral += "\xF0\x9F\x92\xBB";
    EXPECT_EQ(device_name_from(astral), astral.substr(0, 320));
    EXPECT_EQ(device_name_from(std::nullopt), "Desktop");
    // The byte FF cannot occur in UTF-8, so the whole name is dropped for the fallback and the
    // readable part before it is not kept.
    EXPECT_EQ(device_name_from("bad\xFF"), "Desktop");
    EXPECT_EQ(device_name_from(" Host "), " Host ");
}

TEST(Dispatcher, FindsCommandsByExactName) {
    StateRegistry states;
    states.manage(std::make_shared<UpdatesEnabled>(UpdatesEnabled{true}));
    // Near misses of real names: other case, a trailing space, a hyphen for the underscore, and a
    // bare prefix. None may reach a command.
    const char* unknown[] = {"APP_INFO", "app_info ", "app-info", "app", "http-send", ""};
    for (const char* name : unknown) {
        auto capture = std::make_shared<Capture>();
        Call call{name, Json::object(), "main", &states, capture};
        EXPECT_FALSE(dispatch_command(command_table(), call)) << name;
    }

    auto capture = std::make_shared<Capture>();
    Call call{"app_info", Json{{"ignored", 1}}, "main", &states, capture};
    ASSERT_TRUE(dispatch_command(command_table(), call));
    ASSERT_TRUE(capture->resolved);
    // Written out here and not taken from VERSION, so this line has to change together with the
    // constant in context.h.
    EXPECT_EQ(capture->answer["version"], "0.11.4");
    EXPECT_EQ(capture->answer["platform"], "linux");
    EXPECT_EQ(capture->answer["updatesEnabled"], true);
    // The expected order is the one in which app_info_command lists the keys, not the alphabetical
    // one, so this also fails if Json stops keeping insertion order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : capture->answer.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "platform", "deviceName", "updatesEnabled"}));
}

TEST(Dispatcher, MissingStateIsNamed) {
    StateRegistry empty;
    auto capture = std::make_shared<Capture>();
    Call call{"app_info", Json::object(), "main", &empty, capture};
    dispatch_command(command_table(), call);
    EXPECT_EQ(capture->rejection,
              "state not managed for field `updates` on command `app_info`. You must call `.manage()` before using this "
              "command");
}

TEST(Context, PolicyHasTheDirectivesInOrder) {
    auto context = generated_context();
    // The script hash is expected after the sources that script-src already has, and in no other
    // directive.
    const std::string_view hashes[] = {"'sha256-AAA='"};
    EXPECT_EQ(shell::compose_csp(context.shell.csp, hashes),
              "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA='; connect-src 'self' " +
                  std::string(service_base_url()) +
                  " http://127.0.0.1:4000 http://localhost:4000 ipc: http://ipc.localhost; style-src 'self' "
                  "'unsafe-inline'; font-src 'self'; img-src 'self' data: blob:");
    EXPECT_NE(context.shell.assets.find("/index.html"), nullptr);
    EXPECT_EQ(context.service_settings["updater"]["endpoints"][0],
              std::string(service_base_url()) + "/updates/latest.json");
}

// The interface's own files: decoded once however many requests ask at the same time, while the
// background decoding runs; a damaged entry answers its error at every request.
TEST(DecodedAssets, DecodesEachBodyOnceAndNamesADamagedOne) {
    auto table = embedded_assets();
    auto decoded = std::make_shared<shell::DecodedAssets>(table);
    shell::DecodedAssets::decode_page_in_background(decoded);
    for (const auto& entry : table.entries) {
        std::vector<std::shared_ptr<const std::string>> bodies(4);
        std::vector<std::thread> readers;
        // The vector has its four elements before any thread starts, so each thread writes through
        // a reference to its own slot and no lock is needed. The slots are read only after the
        // joins.
        for (auto& body : bodies) readers.emplace_back([&] { body = *decoded->body(entry); });
        for (auto& reader : readers) reader.join();
        auto expected = shell::decompress(entry);
        ASSERT_TRUE(expected) << entry.path;
        EXPECT_EQ(*bodies[0], *expected) << entry.path;
        // This compares pointers, not text: the four readers must share one string object. Equal
        // copies from separate decodings would fail.
        for (const auto& body : bodies) EXPECT_EQ(body, bodies[0]) << entry.path;
    }

    const auto& page = *table.find("/index.html");
    // The entry keeps its path and data but claims one stored byte fewer, so the compressed text
    // ends early and the path can still be checked in the message.
    const shell::AssetEntry damaged[] = {{page.path, page.data, page.stored_size - 1, page.served_size}};
    shell::DecodedAssets broken(shell::AssetTable{damaged, {}});
    // The second round shows that a failed decoding is remembered or repeated as an error, and is
    // not answered with an empty body.
    for (int i = 0; i < 2; i++) {
        auto body = broken.body(damaged[0]);
        ASSERT_FALSE(body);
        EXPECT_EQ(body.message(), "asset /index.html is damaged");
    }
}

TEST(Context, AdmitsOnlyALoopbackTestServiceOrigin) {
    struct Case {
        const char* origin;
        bool admitted;
    };
    const Case cases[] = {
        {"http://127.0.0.1:41234", true},
        {"http://localhost:5000", true},
        {nullptr, false},
        {"", false},
        {"http://127.0.0.1:", false},
        {"http://127.0.0.1:41234/v1", false},
        {"http://127.0.0.1:123456", false},
        {"https://127.0.0.1:4000", false},
        {"http://127.0.0.1.example.com:80", false},
        {"http://example.com:80", false},
        {"http://127.0.0.1:80 https://example.com", false},
    };
    for (const auto& c : cases) {
        // Built anew for each case, because admit_test_service appends to the context and an
        // origin admitted earlier would otherwise still be in the policy.
        auto context = generated_context();
        admit_test_service(context, c.origin);
        // An array needs at least one element, so the span takes length 0 from it to pass no
        // hashes.
        const std::string_view no_hashes[] = {""};
        auto policy = shell::compose_csp(context.shell.csp, std::span(no_hashes, 0));
        // An admitted origin is appended as the last source of connect-src, so it stands between a
        // space and the semicolon. The null test comes first because the search builds a string
        // from the pointer.
        bool named = c.origin && *c.origin && policy.find(std::string(" ") + c.origin + ";") != std::string::npos;
        EXPECT_EQ(named, c.admitted) << (c.origin ? c.origin : "(none)");
        EXPECT_EQ(policy.find("example.com"), std::string::npos) << policy;
    }
}

}  // namespace vl::app
