/*
 * Runs the shared contract on the in-memory backend, then uses that backend's call counter and
 * size to check what the contract cannot see from outside.
 */
#include "secure_store/contract_test.h"
#include "secure_store/memory_backend.h"

namespace vl::secure_store {

INSTANTIATE_TEST_SUITE_P(Memory, SecureStoreContract,
                         testing::Values(BackendFactory([] { return std::make_unique<MemoryBackend>(); })));

TEST(SecureStore, RefusedCallsNeverReachTheStore) {
    MemoryBackend backend;
    // One past each limit: 514 bytes of key against 513, and 1281 characters, 2562 bytes as
    // UTF-16, against 2560.
    EXPECT_FALSE(set_secret(backend, std::string(514, 'k'), "v"));
    EXPECT_FALSE(set_secret(backend, "k", std::string(1281, 'v')));
    EXPECT_FALSE(get_secret(backend, std::string(514, 'k')));
    EXPECT_FALSE(delete_secret(backend, std::string(514, 'k')));
    // The length 3 keeps the NUL and what follows it in the string.
    const std::string with_nul("k\0k", 3);
    EXPECT_FALSE(set_secret(backend, with_nul, "v"));
    EXPECT_FALSE(get_secret(backend, with_nul));
    EXPECT_FALSE(delete_secret(backend, with_nul));
    EXPECT_EQ(backend.calls, 0);

    EXPECT_TRUE(set_secret(backend, "k", "one"));
    EXPECT_TRUE(set_secret(backend, "k", "two"));
    EXPECT_EQ(backend.size(), 1u);
}

// The target is the key, a dot and the service, in that order.
TEST(SecureStore, EntryNamesTheTarget) {
    auto entry = make_entry("vl.refreshToken");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->service, "com.kestrune.velloran");
    EXPECT_EQ(entry->key, "vl.refreshToken");
    EXPECT_EQ(entry->target, "vl.refreshToken.com.kestrune.velloran");
}

}  // namespace vl::secure_store
