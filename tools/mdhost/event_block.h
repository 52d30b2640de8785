// The VstEvents block handed to a plug-in with effProcessEvents before a process call.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/vst2_abi.h"
#include "tools/mdhost/timed_midi.h"

namespace mdhost {

// Owns the records and the pointer list of one block. A plug-in may keep the pointer until
// its next process call returns, so a block is refilled only after that. One thread.
class EventBlock {
public:
    // The block lists `events` as they are (deltaFrames included, in range or not).
    md::vst::VstEvents* Fill(std::span<const md::vst::VstMidiEvent> events);
    md::vst::VstEvents* block() { return block_.get(); }

private:
    struct FreeBlock {
        void operator()(md::vst::VstEvents* b) const { ::operator delete(b); }
    };
    std::vector<md::vst::VstMidiEvent> records_;
    std::unique_ptr<md::vst::VstEvents, FreeBlock> block_;
    size_t capacity_ = 0;  // event pointers the block has room for
};

// Walks a frame-sorted event list block by block, as a render does.
class MidiSchedule {
public:
    explicit MidiSchedule(std::vector<TimedMidi> events);

    // The events of [start, start + frames) with deltaFrames relative to `start`, or null when
    // there are none. An event left behind before `start` goes out at delta 0. Calls must
    // advance: each `start` at or after the previous block's end.
    md::vst::VstEvents* Next(int64_t start, int32_t frames);

private:
    std::vector<TimedMidi> events_;
    size_t next_ = 0;
    std::vector<md::vst::VstMidiEvent> pending_;
    EventBlock block_;
};

// A MIDI record with the interface's fixed fields set.
md::vst::VstMidiEvent MakeMidiEvent(int32_t delta_frames, std::span<const uint8_t> bytes);

}  // namespace mdhost
