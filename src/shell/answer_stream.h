#pragma once

#include <gio/gio.h>

namespace vl::shell {

// Largest piece of an answer handed to WebKit at a time. WebKit carries a piece this small inline
// in its message to the page; a larger one goes through shared memory that is mapped and unmapped
// for every piece, which costs far more than the copy: in our measurements large IPC answers
// reached the page in half the time with pieces of this size.
inline constexpr gsize ANSWER_PIECE_BYTES = 3968;

// A stream over `bytes` (referenced, not copied) whose reads never answer more than
// ANSWER_PIECE_BYTES.
GInputStream* answer_stream_new(GBytes* bytes);

}  // namespace vl::shell
