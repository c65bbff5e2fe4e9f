#include "http/large_buffer.h"

#include <cstdint>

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
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace vl::http
