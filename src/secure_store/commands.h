#pragma once
// secure_store_get, secure_store_set and secure_store_delete: small secrets of the interface,
// one credential per key. They run at once on the main loop; every store call is bounded.

#include <optional>
#include <string_view>

#include "base/command.h"
#include "secure_store/backend.h"

namespace vl::secure_store {

Result<std::optional<SecretText>> get_secret(SecretBackend& backend, std::string_view key);
Result<Unit> set_secret(SecretBackend& backend, std::string_view key, std::string_view value);
Result<Unit> delete_secret(SecretBackend& backend, std::string_view key);

// The command handlers over a given backend (tests pass their own).
void get_command(SecretBackend& backend, const Call& call);
void set_command(SecretBackend& backend, const Call& call);
void delete_command(SecretBackend& backend, const Call& call);

// The same over the system's credential store, for the command table.
void secure_store_get(const Call& call);
void secure_store_set(const Call& call);
void secure_store_delete(const Call& call);

// Starts the system store's connection in the background (at start-up, while the page loads).
void warm_up_system_store();

}  // namespace vl::secure_store
