/*
 * Serves the three credential commands in layers. The secure_store_* functions pick the system
 * backend, the *_command functions read the arguments and answer the call, and the *_secret
 * functions check the limits before they touch the backend. Errors come back up as Result and turn
 * into the text of the rejection.
 */
#include "secure_store/commands.h"

#include "base/args.h"
#include "secure_store/libsecret_backend.h"

namespace vl::secure_store {
namespace {

// Built on first use and shared by the three commands and the warm-up, so the warm-up acts on the
// same object that later calls use.
LibsecretBackend& system_backend() {
    // Lives as long as the process: a call still waiting on the keyring at exit is abandoned.
    static auto* backend = new LibsecretBackend();
    return *backend;
}

void answer_unit(const Call& call, const Result<Unit>& done) {
    done ? call.resolve(nullptr) : call.reject(done.message());
}

}  // namespace

// Three outcomes stay apart: a failure, an empty optional for a missing entry, and a value.
Result<std::optional<SecretText>> get_secret(SecretBackend& backend, std::string_view key) {
    auto entry = make_entry(key);
    if (!entry) return entry.error();
    return backend.read(*entry);
}

// The key is checked before the value, so when both are bad the caller sees the key's error.
Result<Unit> set_secret(SecretBackend& backend, std::string_view key, std::string_view value) {
    auto entry = make_entry(key);
    if (!entry) return entry.error();
    if (auto fits = check_value(value); !fits) return fits.error();
    return backend.write(*entry, value);
}

Result<Unit> delete_secret(SecretBackend& backend, std::string_view key) {
    auto entry = make_entry(key);
    if (!entry) return entry.error();
    return backend.remove(*entry);
}

// Each refusal returns at once, which keeps it to one answer per call.
void get_command(SecretBackend& backend, const Call& call) {
    auto key = args::text(call, "key");
    if (!key) return call.reject(key.message());
    auto found = get_secret(backend, *key);
    if (!found) return call.reject(found.message());
    // Only a missing entry answers null; a stored empty string has a value and goes out as "".
    if (!found->has_value()) return call.resolve(nullptr);
    call.resolve(Json(std::string((*found)->view())));
}

void set_command(SecretBackend& backend, const Call& call) {
    auto key = args::text(call, "key");
    if (!key) return call.reject(key.message());
    auto read = args::text(call, "value");
    if (!read) return call.reject(read.message());
    SecretText value(std::move(*read));
    answer_unit(call, set_secret(backend, *key, value.view()));
}

void delete_command(SecretBackend& backend, const Call& call) {
    auto key = args::text(call, "key");
    if (!key) return call.reject(key.message());
    answer_unit(call, delete_secret(backend, *key));
}

void secure_store_get(const Call& call) { get_command(system_backend(), call); }
void secure_store_set(const Call& call) { set_command(system_backend(), call); }
void secure_store_delete(const Call& call) { delete_command(system_backend(), call); }

void warm_up_system_store() { system_backend().warm_up(); }

}  // namespace vl::secure_store
