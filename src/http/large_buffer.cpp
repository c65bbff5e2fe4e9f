#include "http/large_buffer.h"

#include <cstdint>
#include <thread>

#include <sys/mman.h>

namespace vl::http {

void reserve_large(std::string& buffer, std::size_t size) {
    constexpr std::uintptr_t HUGE_PAGE = 2 * 1024 * 1024;
    buffer.reserve(size);
    if (size < 4 * HUGE_PAGE) return;
    // Only whole huge pages inside the allocation; a refusal just leaves ordinary pages.
    auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    auto first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    auto last = (begin + buffer.capacity()) & ~(HUGE_PAGE - 1);
    if (last <= first) return;
    auto* start = reinterpret_cast<void*>(first);
    madvise(start, last - first, MADV_HUGEPAGE);
    // Most of the cost of fresh memory is the kernel clearing it. Another thread has the pages
    // made ready ahead of the writer, which keeps filling them as the bytes come in. Making them
    // ready never changes what is in them, so the thread is harmless even if the buffer is freed
    // or grown before it is done.
    std::thread([start, length = last - first] { madvise(start, length, MADV_POPULATE_WRITE); }).detach();
}

}  // namespace vl::http
