/*
 * Turns timed MIDI into the VstEvents blocks handed to a plug-in. MidiSchedule sorts its events by
 * frame once, keeping the given order for equal frames. Each Next call then moves a cursor forward
 * over every event before the block's end and builds records with offsets from the block start.
 * EventBlock copies those records and rewrites the pointer list the plug-in reads, reusing its
 * memory until more events arrive than it has room for.
 */
#include "tools/mdhost/event_block.h"

#include <algorithm>
#include <new>

#include "hostedvst/vst_calls.h"

namespace mdhost {

namespace vst = md::vst;

vst::VstEvents* EventBlock::Fill(std::span<const vst::VstMidiEvent> events) {
    records_.assign(events.begin(), events.end());
    if (!block_ || capacity_ < records_.size()) {
        // Room for at least 64 pointers, so small blocks never reallocate. For example, 3 events
        // get 64 slots, and a later fill of 100 events grows the block to exactly 100.
        capacity_ = std::max<size_t>(records_.size(), 64);
        // Raw storage is sized for capacity_ pointers and ends in the block's header; FreeBlock
        // hands it back with the matching operator delete, and reset frees the previous block.
        block_.reset(new (::operator new(vst::VstEventsSize(capacity_))) vst::VstEvents{});
    }
    block_->numEvents = static_cast<int32_t>(records_.size());
    block_->reserved = 0;
    vst::VstEvent** slots = vst::EventPointers(block_.get());
    for (size_t i = 0; i < records_.size(); ++i) {
        slots[i] = reinterpret_cast<vst::VstEvent*>(&records_[i]);
    }
    return block_.get();
}

MidiSchedule::MidiSchedule(std::vector<TimedMidi> events) : events_(std::move(events)) {
    std::stable_sort(events_.begin(), events_.end(),
                     [](const TimedMidi& a, const TimedMidi& b) { return a.frame < b.frame; });
}

vst::VstEvents* MidiSchedule::Next(int64_t start, int32_t frames) {
    pending_.clear();
    const int64_t end = start + frames;
    for (; next_ < events_.size() && events_[next_].frame < end; ++next_) {
        const TimedMidi& e = events_[next_];
        const auto delta = static_cast<int32_t>(std::max<int64_t>(e.frame - start, 0));
        pending_.push_back(MakeMidiEvent(delta, std::span(e.bytes.data(), e.size)));
    }
    return pending_.empty() ? nullptr : block_.Fill(pending_);
}

vst::VstMidiEvent MakeMidiEvent(int32_t delta_frames, std::span<const uint8_t> bytes) {
    return md::MakeVstMidiEvent(delta_frames, bytes);
}

}  // namespace mdhost
