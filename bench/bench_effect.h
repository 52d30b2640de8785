// The plug-in driven as a host drives it, for benchmarks: built from patch text, resumed at
// 44.1 kHz, then called through its AEffect record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin/md_vst.h"
#include "tools/patch_text/patch_text.h"

namespace md::bench {

inline intptr_t SilentHost(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

class Effect {
public:
    Effect(const std::string& text, int block) {
        PatchLoader loader = [text](PatchDocument& doc) {
            patch_text::Error e;
            const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
                return std::nullopt;
            };
            return patch_text::BuildText(text, doc, no_files, &e);
        };
        bool failed = false;
        effect_ = new MdVst(&SilentHost, &failed, loader);
        if (failed) {
            delete effect_;
            effect_ = nullptr;
            return;
        }
        Dispatch(vst::effSetSampleRate, 0, 44100.0f);
        Dispatch(vst::effSetBlockSize, block, 0.0f);
        Dispatch(vst::effMainsChanged, 1, 0.0f);
    }
    ~Effect() {
        if (effect_) Dispatch(vst::effClose, 0, 0.0f);
    }
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    bool ok() const { return effect_ != nullptr; }
    vst::AEffect* aeffect() const { return effect_->GetAeffect(); }
    void Process(float** in, float** out, int frames) {
        aeffect()->processReplacing(aeffect(), in, out, frames);
    }
    void SendEvents(vst::VstEvents* events) {
        aeffect()->dispatcher(aeffect(), vst::effProcessEvents, 0, 0, events, 0.0f);
    }

private:
    void Dispatch(int32_t opcode, intptr_t value, float opt) {
        aeffect()->dispatcher(aeffect(), opcode, 0, value, nullptr, opt);
    }
    MdVst* effect_ = nullptr;
};

// The MIDI events of one process call as a host hands them over; room for `capacity` is made
// up front, so filling it allocates nothing.
class MidiBlock {
public:
    explicit MidiBlock(size_t capacity) : bytes_(vst::VstEventsSize(capacity)) {
        events_.reserve(capacity);
    }

    void Clear() { events_.clear(); }
    void Add(int32_t delta, uint8_t status, uint8_t data1, uint8_t data2) {
        vst::VstMidiEvent m{};
        m.type = vst::kVstMidiType;
        m.byteSize = sizeof m - 8;
        m.deltaFrames = delta;
        m.midiData[0] = static_cast<char>(status);
        m.midiData[1] = static_cast<char>(data1);
        m.midiData[2] = static_cast<char>(data2);
        events_.push_back(m);
    }
    // The host's list of the events added since Clear.
    vst::VstEvents* Events() {
        auto* block = reinterpret_cast<vst::VstEvents*>(bytes_.data());
        block->numEvents = static_cast<int32_t>(events_.size());
        vst::VstEvent** slots = vst::EventPointers(block);
        for (size_t i = 0; i < events_.size(); ++i) {
            slots[i] = reinterpret_cast<vst::VstEvent*>(&events_[i]);
        }
        return block;
    }

private:
    std::vector<vst::VstMidiEvent> events_;
    std::vector<uint8_t> bytes_;
};

}  // namespace md::bench
