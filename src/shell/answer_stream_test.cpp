/*
 * Drives the stream both ways GIO offers: a chain of asynchronous reads on a main loop, and one
 * blocking read of everything. Each must return the source text unchanged. A separate case checks
 * that a cancelled read fails with GIO's cancellation error.
 */
#include "shell/answer_stream.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vl::shell {
namespace {

// One chain of asynchronous reads. It must stay in place until the loop quits, because the pending
// read points to it and to its buffer.
struct AsyncRead {
    GInputStream* stream;
    GMainLoop* loop;
    std::vector<char> buffer = std::vector<char>(64 * 1024);
    std::string received;
    gsize largest_piece = 0;

    void next() {
        g_input_stream_read_async(stream, buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, nullptr,
                                  [](GObject*, GAsyncResult* result, gpointer data) {
                                      auto* self = static_cast<AsyncRead*>(data);
                                      gssize n = g_input_stream_read_finish(self->stream, result, nullptr);
                                      // Zero ends the stream and a negative count is an error;
                                      // both stop the loop, so a failure shows up as a short text,
                                      // not a hang.
                                      if (n <= 0) return g_main_loop_quit(self->loop);
                                      self->largest_piece = std::max(self->largest_piece, static_cast<gsize>(n));
                                      self->received.append(self->buffer.data(), static_cast<std::size_t>(n));
                                      self->next();
                                  },
                                  this);
    }
};

std::string read_async_whole(GBytes* bytes, gsize* largest_piece) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    AsyncRead read{answer_stream_new(bytes), loop};
    read.next();
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_object_unref(read.stream);
    *largest_piece = read.largest_piece;
    return read.received;
}

}  // namespace

TEST(AnswerStream, HandsOutTheWholeAnswerInSmallPieces) {
    // The sizes cover no bytes, one byte, exactly one piece, one byte over, and many pieces with a
    // partial last one: 1000003 = 252 * 3968 + 67.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{ANSWER_PIECE_BYTES},
                             std::size_t{ANSWER_PIECE_BYTES + 1}, std::size_t{1'000'003}}) {
        std::string text(size, '\0');
        // The period of 23 shares no factor with the piece size, so a piece copied from its
        // neighbour's offset would change the text.
        for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        gsize largest = 0;
        EXPECT_EQ(read_async_whole(bytes, &largest), text) << size;
        EXPECT_LE(largest, ANSWER_PIECE_BYTES) << size;

        GInputStream* stream = answer_stream_new(bytes);
        // Ten spare bytes make the read run into the end of the stream, so the count shows the
        // true length.
        std::string blocking(size + 10, '\0');
        gsize read = 0;
        ASSERT_TRUE(g_input_stream_read_all(stream, blocking.data(), blocking.size(), &read, nullptr, nullptr));
        EXPECT_EQ(blocking.substr(0, read), text) << size;
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }
}

TEST(AnswerStream, CancelledReadFails) {
    GBytes* bytes = g_bytes_new("abc", 3);
    GInputStream* stream = answer_stream_new(bytes);
    GCancellable* cancellable = g_cancellable_new();
    g_cancellable_cancel(cancellable);
    char buffer[8];
    GError* error = nullptr;
    EXPECT_EQ(g_input_stream_read(stream, buffer, sizeof buffer, cancellable, &error), -1);
    EXPECT_TRUE(g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED));
    g_clear_error(&error);
    g_object_unref(cancellable);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace vl::shell
