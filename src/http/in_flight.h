#pragma once
// The sends that are running, by request id, so that `http_cancel` can reach them; and the
// bodies of finished ones that the page is still reading, part by part.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>

#include "http/content_decoding.h"

namespace vl::http {

// A large body reaches the page in parts of this size, each its own call: between them the
// window draws (one answer of many megabytes holds the main loop until it is all handed over).
inline constexpr std::size_t BODY_PART_BYTES = 1 << 20;

class InFlight {
public:
    // Registers a new send under `id`; a send already registered there keeps running but can no
    // longer be cancelled. Answers the token the send watches.
    std::stop_token begin(const std::string& id);
    // Removes whatever entry `id` holds (the send's own, or a later one's under the same id).
    void end(const std::string& id);
    // Cancels the send registered under `id`, if any (the entry stays until the send ends), and
    // lets go of the body kept under `id`: a cancelled response is read no further.
    void cancel(const std::string& id);

    std::size_t running() const;

    // Keeps `body` under `id` to be read with `part` from byte `from` on, the page having the bytes
    // before it (a later one under the same id replaces it). What is kept is bounded in bytes, the
    // oldest let go first: a page that stops reading leaves nothing behind for long, and any number
    // of answers the page is reading at once are all kept.
    void keep_body(const std::string& id, std::string body, std::size_t from = 0);
    // The bytes of the body kept under `id` from `offset`, at most `BODY_PART_BYTES`; the body is let
    // go once as many bytes as it holds from `from` on have been read, in whatever order the parts
    // were asked for. Nothing when no body is kept there or `offset` is past it.
    std::optional<std::string> part(const std::string& id, std::uint64_t offset);

    // Four bodies at the transport's cap.
    static constexpr std::size_t KEPT_BYTES = 4 * BODY_CAP;

    explicit InFlight(std::size_t kept_bytes = KEPT_BYTES) : m_kept_limit(kept_bytes) {}

private:
    void forget_body(const std::string& id);

    const std::size_t m_kept_limit;
    std::mutex m_bodies_mutex;
    struct Kept {
        std::shared_ptr<const std::string> body;
        // The bytes from `from` on not yet read.
        std::size_t unread;
    };
    std::unordered_map<std::string, Kept> m_bodies;
    std::deque<std::string> m_kept_order;
    std::size_t m_kept_bytes = 0;

    // Taken before a token's own lock, never the other way.
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::stop_source> m_running;
};

}  // namespace vl::http
