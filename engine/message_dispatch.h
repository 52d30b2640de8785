// Reading addressed messages off a byte queue and handing each to its receiver; used by
// both directions (the engine drains the GUI's messages, the GUI drains the engine's).
#pragma once

#include <cstdint>

#include "engine/lock_free_fifo.h"
#include "engine/message_stream.h"

namespace md {

// Reader thread of `queue`. Reads messages until the queue is empty; for each, calls
// `deliver(handle, id, stream)` with the stream bounded to the message's payload. A message
// whose handle has no receiver is passed over, and whatever payload a receiver left unread is
// skipped, so the next message is read from its own start.
template <class Deliver>
void DispatchMessages(lock_free_fifo& queue, Deliver&& deliver) {
    my_msg_que_input_stream in(queue);
    constexpr int kHeaderBytes = 12;  // handle, message id, payload length
    while (!queue.IsEmpty()) {
        in.clear();
        // Writers publish whole messages only, so a header or payload longer than what is
        // readable can only be a damaged queue: dropping all of it keeps the next message
        // written on a boundary.
        if (queue.ReadableBytes() < kHeaderBytes) {
            queue.Skip(queue.ReadableBytes());
            return;
        }
        const int32_t handle = in.read_int();
        const int32_t id = in.read_int();
        const int32_t length = in.read_int();
        if (length < 0 || length > queue.ReadableBytes()) {
            queue.Skip(queue.ReadableBytes());
            return;
        }
        in.Limit(length);
        deliver(handle, id, in);
        in.SkipRest();
    }
}

}  // namespace md
