// Runs under keyring_test.sh, once per keyring state: VL_KEYRING_STATE names the state the
// script prepared (an unlocked keyring, a locked one, none at all, no session bus).

#include <cstdlib>
#include <string_view>

#include <libsecret/secret.h>

#include "secure_store/contract_test.h"
#include "secure_store/libsecret_backend.h"

namespace vl::secure_store {
namespace {

// An unset variable matches no state, so a run outside the script skips the tests below instead of
// failing them.
bool state_is(std::string_view state) {
    const char* current = std::getenv("VL_KEYRING_STATE");
    return current && state == current;
}

// GTEST_SKIP returns from the function it stands in, so this works only in the test body itself,
// before a backend is made. The state must be a string literal, as it is joined to the message.
#define REQUIRE_STATE(state) \
    if (!state_is(state)) GTEST_SKIP() << "needs a keyring that is " state

std::unique_ptr<SecretBackend> real_backend() {
    if (!state_is("unlocked")) return nullptr;
    return std::make_unique<LibsecretBackend>();
}

// Items of our schema with this key, counted directly in the keyring.
int count_items(std::string_view key) {
    // Must keep the name and attributes of the backend's schema: the search matches on both, and a
    // difference would count 0 for items that exist.
    static const SecretSchema schema = {"com.kestrune.velloran",
                                        SECRET_SCHEMA_NONE,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    std::string text(key);
    GError* error = nullptr;
    // Without SECRET_SEARCH_ALL the search stops at one match, and a duplicate would still count
    // as 1.
    GList* items = secret_password_search_sync(&schema, SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               "com.kestrune.velloran", "key", text.c_str(), nullptr);
    EXPECT_EQ(error, nullptr);
    g_clear_error(&error);
    int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Libsecret, SecureStoreContract, testing::Values(BackendFactory(real_backend)));

TEST(LibsecretStore, OneItemPerKeyLabelledWithTheTarget) {
    REQUIRE_STATE("unlocked");
    LibsecretBackend backend;
    ASSERT_TRUE(set_secret(backend, "vl.test.once", "one"));
    ASSERT_TRUE(set_secret(backend, "vl.test.once", "two"));
    EXPECT_EQ(count_items("vl.test.once"), 1);
    EXPECT_TRUE(delete_secret(backend, "vl.test.once"));
    EXPECT_EQ(count_items("vl.test.once"), 0);
}

// The user makes another keyring the default after our items were written: they are still found
// (and deleted), a new write goes to the new default and takes the old copy's place.
TEST(LibsecretStore, ItemsAreFoundWhicheverKeyringIsTheDefault) {
    REQUIRE_STATE("unlocked");
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_TRUE(service) << (error ? error->message : "");
    SecretCollection* login = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    // The session keyring serves as the second one, so the test need not create a keyring, which
    // could bring up a prompt.
    SecretCollection* other = secret_collection_for_alias_sync(service, "session", SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_TRUE(login && other) << (error ? error->message : "");
    auto make_default = [&](SecretCollection* collection) {
        ASSERT_TRUE(secret_service_set_alias_sync(service, SECRET_COLLECTION_DEFAULT, collection, nullptr, &error))
            << (error ? error->message : "");
    };

    LibsecretBackend backend;
    ASSERT_TRUE(set_secret(backend, "vl.test.moved", "written before"));
    // From here the item lies outside the default keyring, so the read below succeeds only if the
    // search covers the others too.
    make_default(other);
    auto read = get_secret(backend, "vl.test.moved");
    ASSERT_TRUE(read && read->has_value()) << (read ? "no secret" : read.message());
    EXPECT_EQ((*read)->view(), "written before");

    ASSERT_TRUE(set_secret(backend, "vl.test.moved", "written after"));
    // The new item is created in the new default, where there is none to replace; the count would
    // be 2 had the write not deleted the copy with another object path.
    EXPECT_EQ(count_items("vl.test.moved"), 1) << "the copy in the former default is gone";
    read = get_secret(backend, "vl.test.moved");
    ASSERT_TRUE(read && read->has_value()) << (read ? "no secret" : read.message());
    EXPECT_EQ((*read)->view(), "written after");

    EXPECT_TRUE(delete_secret(backend, "vl.test.moved"));
    EXPECT_EQ(count_items("vl.test.moved"), 0);
    // The alias belongs to the keyring service, not to the backend, so the change outlasts this
    // test unless it is put back.
    make_default(login);
    g_object_unref(other);
    g_object_unref(login);
    g_object_unref(service);
}

TEST(LibsecretStore, LockedKeyringIsAFailureNeverNull) {
    REQUIRE_STATE("locked");
    LibsecretBackend backend;
    // The exact text shows that each call stops at the check of the default keyring, before items
    // are searched, written or deleted.
    const std::string LOCKED = "Couldn't access platform secure storage: the default keyring is locked";
    auto read = get_secret(backend, "vl.test.locked");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.message(), LOCKED);
    auto written = set_secret(backend, "vl.test.locked", "v");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.message(), LOCKED);
    auto removed = delete_secret(backend, "vl.test.locked");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.message(), LOCKED);
}

TEST(LibsecretStore, MissingKeyringIsAFailure) {
    REQUIRE_STATE("missing");
    LibsecretBackend backend;
    auto read = get_secret(backend, "vl.test.missing");
    ASSERT_FALSE(read);
    // The service answers here but has no collection under the default alias, which gives a null
    // without a GError.
    EXPECT_EQ(read.message(), "Couldn't access platform secure storage: no default keyring");
    EXPECT_FALSE(set_secret(backend, "vl.test.missing", "v"));
}

TEST(LibsecretStore, NoSessionBusIsAFailure) {
    REQUIRE_STATE("nobus");
    LibsecretBackend backend;
    // The second round goes through the same worker, so a failed connection must leave it able to
    // answer again.
    for (int round = 0; round < 2; ++round) {
        auto read = get_secret(backend, "vl.test.nobus");
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.message().starts_with("Couldn't access platform secure storage: ")) << read.message();
    }
}

// Connecting ahead changes no answer, whichever state the keyring is in.
TEST(LibsecretStore, WarmedUpBackendAnswersAsAColdOne) {
    if (!std::getenv("VL_KEYRING_STATE")) GTEST_SKIP() << "needs a prepared keyring state";
    auto expected = [] {
        LibsecretBackend cold;
        return get_secret(cold, "vl.test.warm");
    }();
    LibsecretBackend warm;
    // Only queued here: the worker takes jobs in order, so the read below starts after the
    // connection attempt has ended.
    warm.warm_up();
    auto read = get_secret(warm, "vl.test.warm");
    ASSERT_EQ(static_cast<bool>(read), static_cast<bool>(expected)) << (read ? expected.message() : read.message());
    // No test here writes this key, so a reachable store must report it as absent, not as an
    // error.
    if (read) EXPECT_FALSE(read->has_value());
    else EXPECT_TRUE(read.message().starts_with("Couldn't access platform secure storage: ")) << read.message();
}

}  // namespace vl::secure_store
