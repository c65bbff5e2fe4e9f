#pragma once
// Room for a response body or an answer of many megabytes. Such buffers are touched once from
// start to end, and faulting them in page by page costs more than copying them, so large ones
// ask the kernel for huge pages, made ready on another thread.

#include <cstddef>
#include <string>

namespace vl::http {

// Reserves room for `size` bytes in `buffer` (which is empty or small), all of it made ready:
// for a buffer that is written whole at once.
void reserve_large(std::string& buffer, std::size_t size);

// Room for a buffer that a response fills as it arrives, up to `most` bytes. `expected` is the
// size that the response announced for it (0 when it announced none); an announcement costs
// nothing until the bytes come. The first room is a block of at most FIRST_BLOCK bytes; once
// that is full, room goes to the announced size at once (a growing buffer would copy and fault
// in a 50 MB body several times over), or doubles when none was announced. Pages are made
// ready a window ahead of the writer, never further.
class GrowingRoom {
public:
    static constexpr std::size_t FIRST_BLOCK = 1 << 20;
    static constexpr std::size_t READY_AHEAD = 4 << 20;

    GrowingRoom(std::size_t expected, std::size_t most) : m_expected(expected), m_most(most) {}

    // Room for `more` bytes after what `buffer` holds (never past `most`).
    void make_room(std::string& buffer, std::size_t more);

private:
    std::size_t m_expected;
    std::size_t m_most;
    const char* m_ready_data = nullptr;  // the buffer whose pages are being made ready
    std::size_t m_ready_end = 0;         // and how far
};

}  // namespace vl::http
