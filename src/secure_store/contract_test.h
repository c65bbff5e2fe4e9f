/*
 * Defines a parameterized fixture and the tests that a backend has to pass. A test file that
 * includes it instantiates the suite with a BackendFactory; the fixture then builds the backend
 * and sends commands through the same handlers the application uses, so argument checks, limits
 * and storage are exercised together. Answers are read from a capture object once the handler
 * returns.
 */
#pragma once
// The credential-store contract, run against each backend: the in-memory one in the unit tests
// and libsecret under a throwaway keyring (see keyring_test.sh).

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "base/capture_responder.h"

#include "secure_store/commands.h"

namespace vl::secure_store {

using Capture = CaptureResponder;

// Answers no backend when this run cannot offer one (the contract is then skipped).
using BackendFactory = std::function<std::unique_ptr<SecretBackend>()>;

// The parameter is a factory and not a backend, so each test asks for its own. What a persistent
// store keeps can still outlast a test, which is why tests here delete keys they have set.
class SecureStoreContract : public testing::TestWithParam<BackendFactory> {
protected:
    void SetUp() override {
        m_backend = GetParam()();
        // A skip in SetUp keeps the test body from running, so the bodies can use m_backend
        // without a null check.
        if (!m_backend) GTEST_SKIP() << "no backend in this run";
    }

    // Picks the handler by command name and returns what it answered. The handlers must answer
    // before they return, since the capture is inspected straight away.
    std::shared_ptr<Capture> call(std::string command, Json args) {
        auto capture = std::make_shared<Capture>();
        Call call{std::move(command), std::move(args), "main", nullptr, capture};
        if (call.command == "secure_store_get") get_command(*m_backend, call);
        if (call.command == "secure_store_set") set_command(*m_backend, call);
        if (call.command == "secure_store_delete") delete_command(*m_backend, call);
        // The two flags differ only when exactly one is set: no answer leaves both false, and a
        // resolve as well as a reject leaves both true. A command name not matched above fails
        // here too.
        EXPECT_NE(capture->resolved, capture->rejected) << "exactly one answer";
        return capture;
    }
    // Expects the read to succeed, so null from here means a missing entry and not a store
    // failure.
    Json get(const std::string& key) {
        auto answer = call("secure_store_get", {{"key", key}});
        EXPECT_TRUE(answer->resolved) << answer->rejection;
        return answer->answer;
    }
    void set(const std::string& key, const std::string& value) {
        auto answer = call("secure_store_set", {{"key", key}, {"value", value}});
        EXPECT_TRUE(answer->resolved) << answer->rejection;
        EXPECT_TRUE(answer->answer.is_null());
    }

    std::unique_ptr<SecretBackend> m_backend;
};

TEST_P(SecureStoreContract, MissingKeyIsNullAndDeletingItSucceeds) {
    EXPECT_TRUE(get("vl.test.never-set").is_null());
    // The second round shows that deleting stays a success when repeated.
    for (int round = 0; round < 2; ++round) {
        auto removed = call("secure_store_delete", {{"key", "vl.test.never-set"}});
        EXPECT_TRUE(removed->resolved) << removed->rejection;
    }
}

TEST_P(SecureStoreContract, ValuesRoundTripAndTheLastSetWins) {
    const std::string values[] = {
        "",                                       // the empty string is a value, not "no entry"
        "plain",
        "\xF0\x9F\x94\x91 key \xF0\x90\x8D\x88",  // outside the Basic Multilingual Plane
        "line\r\nbreaks\tand \"quotes\"",
    };
    // The same key is reused, so from the second value on each set also replaces an earlier one.
    for (const auto& value : values) {
        set("vl.test.value", value);
        EXPECT_EQ(get("vl.test.value"), Json(value));
    }
    set("vl.test.value", "first");
    set("vl.test.value", "second");
    EXPECT_EQ(get("vl.test.value"), Json("second"));
    EXPECT_TRUE(call("secure_store_delete", {{"key", "vl.test.value"}})->resolved);
    EXPECT_TRUE(get("vl.test.value").is_null());
}

TEST_P(SecureStoreContract, KeysAreTakenExactly) {
    set("vl.Case", "upper");
    set("vl.case", "lower");
    EXPECT_EQ(get("vl.Case"), Json("upper"));
    EXPECT_EQ(get("vl.case"), Json("lower"));
    // The trailing space makes a different key; trimming would find "lower" here.
    EXPECT_TRUE(get("vl.case ").is_null());
}

TEST_P(SecureStoreContract, LimitsAreCheckedBeforeTheStore) {
    // Keys are measured in UTF-8 bytes, so 257 two-byte letters make 514 and are refused. Values
    // are measured as UTF-16 bytes: 640 astral characters of two units each are 1280 units, or
    // 2560 bytes, which just fits, and one more "a" makes 2562.
    const std::string astral = "\xF0\x9F\x92\xBB";  // two UTF-16 units
    std::string astral_640;
    for (int i = 0; i < 640; ++i) astral_640 += astral;
    std::string e_acute_1280;
    for (int i = 0; i < 1280; ++i) e_acute_1280 += "\xC3\xA9";
    std::string e_acute_257;
    for (int i = 0; i < 257; ++i) e_acute_257 += "\xC3\xA9";  // 514 bytes

    const std::string KEY_TOO_LONG = "Attribute 'user' is longer than platform limit of 513 chars";
    const std::string VALUE_TOO_LONG = "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
    struct Case {
        std::string key;
        std::string value;
        std::string rejection;  // empty: stored
    };
    const Case cases[] = {
        {std::string(513, 'k'), "v", ""},
        {std::string(514, 'k'), "v", KEY_TOO_LONG},
        {e_acute_257, "v", KEY_TOO_LONG},
        {"vl.test.limit", std::string(1280, 'a'), ""},
        {"vl.test.limit", astral_640, ""},
        {"vl.test.limit", e_acute_1280, ""},
        {"vl.test.limit", std::string(1281, 'a'), VALUE_TOO_LONG},
        {"vl.test.limit", astral_640 + "a", VALUE_TOO_LONG},
    };
    // Each round first stores "kept", so a refused value can be shown to have left the old one in
    // place.
    for (const auto& c : cases) {
        set("vl.test.limit", "kept");
        auto answer = call("secure_store_set", {{"key", c.key}, {"value", c.value}});
        if (c.rejection.empty()) {
            EXPECT_TRUE(answer->resolved) << answer->rejection;
            EXPECT_EQ(get(c.key), Json(c.value));
            EXPECT_TRUE(call("secure_store_delete", {{"key", c.key}})->resolved);
        } else {
            // Prints the sizes and not the texts, which run to hundreds of characters or more.
            EXPECT_EQ(answer->rejection, c.rejection) << c.key.size() << " " << c.value.size();
            EXPECT_EQ(get("vl.test.limit"), Json("kept")) << "a refused value leaves the stored one";
        }
    }
    // Reading and deleting apply the same key limit, with the same text, as storing.
    for (const char* command : {"secure_store_get", "secure_store_delete"}) {
        EXPECT_EQ(call(command, {{"key", std::string(514, 'k')}})->rejection, KEY_TOO_LONG) << command;
    }
}

// The store keeps keys as C strings: a key with a NUL must not reach the entry of its first part.
TEST_P(SecureStoreContract, KeysHoldingNulAreRefused) {
    set("vl.test.nul", "kept");
    // 17 is 11 bytes for "vl.test.nul", one NUL and 5 for "other"; without the length the literal
    // would end at the NUL and name the existing entry.
    const std::string key("vl.test.nul\0other", 17);
    const std::string refused = "Attribute 'user' must not contain a NUL character";
    EXPECT_EQ(call("secure_store_set", {{"key", key}, {"value", "overwritten"}})->rejection, refused);
    EXPECT_EQ(call("secure_store_get", {{"key", key}})->rejection, refused);
    EXPECT_EQ(call("secure_store_delete", {{"key", key}})->rejection, refused);
    // Still "kept": neither the set nor the delete above reached the entry with the shorter name.
    EXPECT_EQ(get("vl.test.nul"), Json("kept"));
    EXPECT_TRUE(call("secure_store_delete", {{"key", "vl.test.nul"}})->resolved);
}

// Covers an absent value, a null value and a key of the wrong type. An absent argument and a null
// one are told apart in the message; for wrong types only the start of the text is compared.
TEST_P(SecureStoreContract, BadArgumentsChangeNothing) {
    set("vl.test.args", "kept");
    auto no_value = call("secure_store_set", {{"key", "vl.test.args"}});
    EXPECT_EQ(no_value->rejection,
              "invalid args `value` for command `secure_store_set`: command secure_store_set missing required key value");
    auto null_value = call("secure_store_set", {{"key", "vl.test.args"}, {"value", nullptr}});
    EXPECT_TRUE(null_value->rejection.starts_with("invalid args `value` for command `secure_store_set`: invalid type: null"))
        << null_value->rejection;
    auto number_key = call("secure_store_get", {{"key", 5}});
    EXPECT_TRUE(number_key->rejection.starts_with("invalid args `key` for command `secure_store_get`: invalid type:"))
        << number_key->rejection;
    // The refused calls named this key, so its value shows that they neither cleared nor replaced
    // it.
    EXPECT_EQ(get("vl.test.args"), Json("kept"));
    EXPECT_TRUE(call("secure_store_delete", {{"key", "vl.test.args"}})->resolved);
}

}  // namespace vl::secure_store
