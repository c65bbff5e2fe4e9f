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
    std::lock_guard lock(m_mutex);
    if (auto it = m_running.find(id); it != m_running.end()) it->second.request_stop();
}

std::size_t InFlight::running() const {
    std::lock_guard lock(m_mutex);
    return m_running.size();
}

}  // namespace vl::http
