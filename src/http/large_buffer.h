#pragma once
// Room for a response body or an answer of many megabytes. Such buffers are touched once from
// start to end, and faulting them in page by page costs more than copying them, so large ones
// ask the kernel for huge pages, made ready on another thread.

#include <cstddef>
#include <string>

namespace vl::http {

// Reserves room for `size` bytes in `buffer` (which is empty or small).
void reserve_large(std::string& buffer, std::size_t size);

}  // namespace vl::http
