// The way a unit writes lines to its text display ("MIDI Monitor", "Monitor"): each line goes
// to the document module through the queue to the user-interface thread, which appends it to
// the display.
//
// Threads: Open at setup; Show on the audio thread (no allocation: the text is copied into the
// queue, and dropped whole when the queue is full).
#pragma once

#include <cstdint>
#include <string_view>

namespace md {

class lock_free_fifo;
class ug_base;

class TtyOutput {
public:
    // Finds the application's queue and the unit's document module; without either, lines go
    // nowhere.
    void Open(ug_base& unit);
    void Show(std::string_view text);

private:
    lock_free_fifo* queue_ = nullptr;
    int32_t document_handle_ = 0;
};

}  // namespace md
