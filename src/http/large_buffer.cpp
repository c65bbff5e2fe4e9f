#include "http/large_buffer.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include <sys/mman.h>

namespace vl::http {
namespace {

constexpr std::uintptr_t HUGE_PAGE = 2 * 1024 * 1024;
constexpr std::size_t LARGE = 4 * HUGE_PAGE;

std::uintptr_t huge_page_floor(std::uintptr_t at) { return at & ~(HUGE_PAGE - 1); }
std::uintptr_t huge_page_ceil(std::uintptr_t at) { return huge_page_floor(at + HUGE_PAGE - 1); }

// Only whole huge pages inside the allocation; a refusal just leaves ordinary pages.
void ask_for_huge_pages(const std::string& buffer) {
    auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    auto first = huge_page_ceil(begin);
    auto last = huge_page_floor(begin + buffer.capacity());
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Most of the cost of fresh memory is the kernel clearing it. Another thread has the pages
// from `from` to `to` (whole huge pages inside the buffer) made ready ahead of the writer, which
// keeps filling them as the bytes come in. Making them ready never changes what is in them, so
// the thread is harmless even if the buffer is freed or grown before it is done.
void make_ready(const std::string& buffer, std::size_t from, std::size_t to) {
    auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    auto first = std::max(huge_page_ceil(begin), huge_page_floor(begin + from));
    auto last = huge_page_floor(begin + std::min(to, buffer.capacity()));
    if (last <= first) return;
    std::thread([start = reinterpret_cast<void*>(first), length = last - first] {
        madvise(start, length, MADV_POPULATE_WRITE);
    }).detach();
}

}  // namespace

void reserve_large(std::string& buffer, std::size_t size) {
    buffer.reserve(size);
    if (size < LARGE) return;
    ask_for_huge_pages(buffer);
    make_ready(buffer, 0, buffer.capacity());
}

void GrowingRoom::make_room(std::string& buffer, std::size_t more) {
    auto need = buffer.size() + more;
    if (need > buffer.capacity()) {
        std::size_t room;
        if (buffer.capacity() < FIRST_BLOCK) {
            // Also for an announced length: a server may announce 50 MB and send one byte.
            room = std::min(m_expected ? m_expected : 16 * more, FIRST_BLOCK);
        } else {
            room = m_expected > buffer.capacity() ? m_expected : 2 * buffer.capacity();
        }
        buffer.reserve(std::min(std::max(room, need), std::max(m_most, need)));
        if (buffer.capacity() >= LARGE) ask_for_huge_pages(buffer);
    }
    if (buffer.capacity() < LARGE) return;
    if (buffer.data() != m_ready_data) {
        // A new buffer: the bytes copied into it have made their pages ready.
        m_ready_data = buffer.data();
        m_ready_end = buffer.size();
    }
    // The next window as soon as the writer is within half a window of the end of the last.
    if (need + READY_AHEAD / 2 > m_ready_end && m_ready_end < buffer.capacity()) {
        auto to = std::max(m_ready_end, need) + READY_AHEAD;
        make_ready(buffer, m_ready_end, to);
        m_ready_end = std::min(to, buffer.capacity());
    }
}

}  // namespace vl::http
