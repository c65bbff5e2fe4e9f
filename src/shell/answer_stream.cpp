/*
 * Serves a block of bytes as a GInputStream that gives out a limited piece per read. The class
 * setup points GIO's blocking and asynchronous reads at the same copying routine, so both advance
 * one offset. The constructor takes a reference on the bytes, which finalization drops.
 */
#include "shell/answer_stream.h"

#include <algorithm>
#include <cstring>

namespace vl::shell {
namespace {

struct AnswerStream {
    GInputStream parent;
    GBytes* bytes;
    gsize offset;
};

struct AnswerStreamClass {
    GInputStreamClass parent;
};

G_DEFINE_TYPE(AnswerStream, answer_stream, G_TYPE_INPUT_STREAM)

gssize answer_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    auto* self = reinterpret_cast<AnswerStream*>(stream);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(self->bytes, &size));
    // The smallest of the three limits wins: 4000 bytes read with a 65536-byte buffer come as
    // 3968, then 32, then 0, which GIO takes as the end of the stream. The subtraction cannot
    // wrap, since offset never passes size.
    gsize n = std::min({count, ANSWER_PIECE_BYTES, size - self->offset});
    if (n > 0) std::memcpy(buffer, data + self->offset, n);
    self->offset += n;
    return static_cast<gssize>(n);
}

// Reading memory never blocks: the piece is copied at once and the result delivered on the
// caller's main loop, as GIO expects of an asynchronous read.
void answer_read_async(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer user_data) {
    GTask* task = g_task_new(stream, cancellable, callback, user_data);
    GError* error = nullptr;
    gssize n = answer_read(stream, buffer, count, cancellable, &error);
    if (n < 0) {
        g_task_return_error(task, error);
    } else {
        g_task_return_int(task, n);
    }
    // The task keeps itself alive until its callback has run, so the local reference can go here.
    g_object_unref(task);
}

gssize answer_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
    return g_task_propagate_int(G_TASK(result), error);
}

void answer_stream_finalize(GObject* object) {
    g_bytes_unref(reinterpret_cast<AnswerStream*>(object)->bytes);
    // Chaining up comes last, so that the parent class can release its own part of the instance.
    G_OBJECT_CLASS(answer_stream_parent_class)->finalize(object);
}

void answer_stream_class_init(AnswerStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = answer_stream_finalize;
    auto* input = G_INPUT_STREAM_CLASS(klass);
    input->read_fn = answer_read;
    input->read_async = answer_read_async;
    input->read_finish = answer_read_finish;
}

void answer_stream_init(AnswerStream*) {}

}  // namespace

GInputStream* answer_stream_new(GBytes* bytes) {
    auto* stream = static_cast<AnswerStream*>(g_object_new(answer_stream_get_type(), nullptr));
    stream->bytes = g_bytes_ref(bytes);
    stream->offset = 0;
    return G_INPUT_STREAM(stream);
}

}  // namespace vl::shell
