#pragma once
// The sends that are running, by request id, so that `http_cancel` can reach them.

#include <mutex>
#include <stop_token>
#include <string>
#include <unordered_map>

namespace vl::http {

class InFlight {
public:
    // Registers a new send under `id`; a send already registered there keeps running but can no
    // longer be cancelled. Answers the token the send watches.
    std::stop_token begin(const std::string& id);
    // Removes whatever entry `id` holds (the send's own, or a later one's under the same id).
    void end(const std::string& id);
    // Cancels the send registered under `id`, if any. The entry stays until the send ends.
    void cancel(const std::string& id);

    std::size_t running() const;

private:
    // Taken before a token's own lock, never the other way.
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::stop_source> m_running;
};

}  // namespace vl::http
