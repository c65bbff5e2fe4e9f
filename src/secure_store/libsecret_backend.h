#pragma once
// Credentials in the Secret Service (GNOME Keyring, KWallet, ...) through libsecret: one item
// per key in the default keyring, schema "com.kestrune.velloran" with the attributes `service`
// and `key`, the target name as its label.
//
// Every call runs on one worker thread of the backend and is given at most `bound` to answer,
// so a keyring that hangs or waits on a prompt never holds up the main loop for ever. A locked
// keyring is never unlocked from here (that would prompt) and is reported as a failure.

#include <chrono>
#include <memory>

#include "secure_store/backend.h"

namespace vl::secure_store {

class LibsecretBackend final : public SecretBackend {
public:
    explicit LibsecretBackend(std::chrono::milliseconds bound = std::chrono::seconds(10));
    ~LibsecretBackend() override;

    Result<std::optional<SecretText>> read(const SecureEntry& entry) override;
    Result<Unit> write(const SecureEntry& entry, std::string_view value) override;
    Result<Unit> remove(const SecureEntry& entry) override;

    // Connects to the service and opens its session on the worker without waiting, so the first
    // call finds both done. A failure here is met again, and reported, by that call.
    void warm_up();

    struct Worker;

private:
    std::chrono::milliseconds m_bound;
    std::shared_ptr<Worker> m_worker;
};

}  // namespace vl::secure_store
