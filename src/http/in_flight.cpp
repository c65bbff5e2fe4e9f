#include "http/in_flight.h"

namespace vl::http {

std::stop_token InFlight::begin(const std::string& id) {
    std::stop_source source;
    auto token = source.get_token();
    std::lock_guard lock(m_mutex);
    m_running.insert_or_assign(id, std::move(source));
    return token;
}

void InFlight::end(const std::string& id) {
    std::lock_guard lock(m_mutex);
    m_running.erase(id);
}

void InFlight::cancel(const std::string& id) {
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_running.find(id); it != m_running.end()) it->second.request_stop();
    }
    std::lock_guard lock(m_bodies_mutex);
    if (m_bodies.erase(id) > 0) std::erase(m_kept_order, id);
}

void InFlight::keep_body(const std::string& id, std::string body) {
    auto kept = std::make_shared<const std::string>(std::move(body));
    std::lock_guard lock(m_bodies_mutex);
    if (m_bodies.insert_or_assign(id, std::move(kept)).second) m_kept_order.push_back(id);
    while (m_kept_order.size() > KEPT_BODIES) {
        m_bodies.erase(m_kept_order.front());
        m_kept_order.pop_front();
    }
}

std::optional<std::string> InFlight::part(const std::string& id, std::uint64_t offset) {
    std::shared_ptr<const std::string> body;
    {
        std::lock_guard lock(m_bodies_mutex);
        auto it = m_bodies.find(id);
        if (it == m_bodies.end() || offset >= it->second->size()) return std::nullopt;
        body = it->second;
        if (offset + BODY_PART_BYTES >= body->size()) {
            m_bodies.erase(it);
            std::erase(m_kept_order, id);
        }
    }
    // Copied outside the lock: a part is a megabyte.
    return body->substr(offset, BODY_PART_BYTES);
}

std::size_t InFlight::running() const {
    std::lock_guard lock(m_mutex);
    return m_running.size();
}

}  // namespace vl::http
