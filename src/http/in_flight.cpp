/*
 * Keeps two tables under separate locks: stop sources of running sends, and finished bodies with a
 * count of bytes still to read. A body leaves its table when read to the end, cancelled, replaced
 * or pushed out by newer ones, and each of these ways goes through forget_body so that the byte
 * total and the age order stay in step.
 */
#include "http/in_flight.h"

#include <algorithm>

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
        // Stop callbacks run inside request_stop, on this thread and with m_mutex held, so one
        // that called begin, end or running would deadlock.
        if (auto it = m_running.find(id); it != m_running.end()) it->second.request_stop();
    }
    std::lock_guard lock(m_bodies_mutex);
    forget_body(id);
}

// With the bodies' lock held.
void InFlight::forget_body(const std::string& id) {
    auto it = m_bodies.find(id);
    if (it == m_bodies.end()) return;
    m_kept_bytes -= it->second.body->size();
    m_bodies.erase(it);
    std::erase(m_kept_order, id);
}

void InFlight::keep_body(const std::string& id, std::string body, std::size_t from) {
    auto kept = std::make_shared<const std::string>(std::move(body));
    // The min keeps a `from` past the end from wrapping the subtraction round.
    std::size_t unread = kept->size() - std::min(from, kept->size());
    std::lock_guard lock(m_bodies_mutex);
    // Done first so that the old body doesn't count against the bound and emplace finds the id
    // free.
    forget_body(id);
    // The newest is always kept; older ones go while the total is over the bound.
    while (!m_kept_order.empty() && m_kept_bytes + kept->size() > m_kept_limit) forget_body(m_kept_order.front());
    m_kept_bytes += kept->size();
    m_bodies.emplace(id, Kept{std::move(kept), unread});
    m_kept_order.push_back(id);
}

std::optional<std::string> InFlight::part(const std::string& id, std::uint64_t offset) {
    std::shared_ptr<const std::string> body;
    {
        std::lock_guard lock(m_bodies_mutex);
        auto it = m_bodies.find(id);
        if (it == m_bodies.end() || offset >= it->second.body->size()) return std::nullopt;
        // This shared reference keeps the bytes alive for the copy below even when forget_body
        // drops the entry.
        body = it->second.body;
        auto& unread = it->second.unread;
        unread -= std::min<std::size_t>(unread, std::min<std::uint64_t>(BODY_PART_BYTES, body->size() - offset));
        if (unread == 0) forget_body(id);
    }
    // Copied outside the lock: a part is a megabyte.
    return body->substr(offset, BODY_PART_BYTES);
}

std::size_t InFlight::running() const {
    std::lock_guard lock(m_mutex);
    return m_running.size();
}

}  // namespace vl::http
