// Reading addressed messages off a byte queue and handing each to its receiver; used by
// both directions (the engine drains the GUI's messages, the GUI drains the engine's).
#pragma once

#include <cstdint>

#include "engine/lock_free_fifo.h"
#include "engine/message_stream.h"

namespace md {

// Reader thread of `queue`. Reads messages until the queue is empty; for each, calls
// `deliver(handle, id, stream)`, which reads the payload and answers false when no
// receiver has that handle.
template <class Deliver>
void DispatchMessages(lock_free_fifo& queue, Deliver&& deliver) {
    my_msg_que_input_stream in(queue);
    while (!queue.IsEmpty()) {
        const int32_t handle = in.read_int();
        const int32_t id = in.read_int();
        if (in.failed() || !deliver(handle, id, in)) {
            // A message to a handle without a receiver can't be passed over: it carries
            // no length. Writers publish whole messages only, so what is readable now is
            // whole messages; dropping all of it loses them but the next message written
            // starts on a boundary, so both sides stay in step. The same recovery applies
            // when a receiver read less than its message held and the next "handle" was
            // payload.
            queue.Skip(queue.ReadableBytes());
            return;
        }
        // A receiver that read past its message found the queue empty (messages are whole),
        // so nothing of a later message was consumed: carry on with a fresh stream state.
        in.clear();
    }
}

}  // namespace md
