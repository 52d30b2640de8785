/*
 * Implements the test host and the effect wrapper. TestHost's static callback finds the one live
 * TestHost through a file-level pointer; it records the automation, edit brackets and MIDI the
 * plug-in sends, and counts its requests. EffectUnderTest builds an MdVst from a patch loader,
 * then drives it only through the AEffect record's dispatcher and process pointers, as a host
 * would. Start must come before Run or Render, because it sets rate and block size and resumes the
 * effect. Render cuts a span into process calls and sends each MIDI event ahead of the call whose
 * frames hold it.
 */
#include "support/vst_test_host.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "tools/patch_text/patch_text.h"

namespace md::test {

namespace {

// The host the static callback answers for; the newest TestHost's constructor sets it and any
// TestHost's destructor clears it.
TestHost* current_host = nullptr;

}  // namespace

TestHost::TestHost() {
    // The default GetTime answer: 44100 Hz and 120 bpm, with only the tempo flagged valid.
    time.sampleRate = 44100.0;
    time.tempo = 120.0;
    time.flags = vst::kVstTempoValid;
    current_host = this;
}

TestHost::~TestHost() {
    current_host = nullptr;
}

intptr_t TestHost::Callback(vst::AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                            float opt) {
    TestHost* h = current_host;
    // With no host alive, only the version query gets a real answer (2400); every other call
    // returns 0.
    if (!h) return opcode == vst::audioMasterVersion ? 2400 : 0;
    switch (opcode) {
        case vst::audioMasterVersion:
            return h->version;
        case vst::audioMasterAutomate: {
            // Automation and the edit brackets take the mutex because they may come from the
            // plug-in's own threads; the counters below are atomics and need no lock.
            std::lock_guard lock(h->mutex);
            h->automation.emplace_back(index, opt);
            h->edit_log.push_back("automate " + std::to_string(index));
            return 0;
        }
        case vst::audioMasterBeginEdit:
        case vst::audioMasterEndEdit: {
            std::lock_guard lock(h->mutex);
            h->edit_log.push_back(
                (opcode == vst::audioMasterBeginEdit ? "begin " : "end ") + std::to_string(index));
            return 1;
        }
        case vst::audioMasterWantMidi:
            ++h->want_midi;
            return 1;
        case vst::audioMasterUpdateDisplay:
            ++h->update_display;
            return 1;
        case vst::audioMasterGetCurrentProcessLevel:
            return h->process_level;
        case vst::audioMasterGetTime:
            // Keeps the filter flags the plug-in asked with, so tests can check them; the answer
            // points at `time`, or is 0 when gives_time is off.
            h->last_time_filter = static_cast<int32_t>(value);
            return h->gives_time ? reinterpret_cast<intptr_t>(&h->time) : 0;
        case vst::audioMasterProcessEvents: {
            auto* events = static_cast<vst::VstEvents*>(ptr);
            vst::VstEvent* const* slots = vst::EventPointers(events);
            // Reads every slot as a MIDI event and copies its delta frames and its first four data
            // bytes.
            for (int32_t i = 0; i < events->numEvents; ++i) {
                const auto* m = reinterpret_cast<const vst::VstMidiEvent*>(slots[i]);
                HostMidi got{m->deltaFrames, {}};
                std::memcpy(got.bytes.data(), m->midiData, 4);
                h->midi.push_back(got);
            }
            return 1;
        }
        default:
            return 0;
    }
}

namespace {

PatchLoader TextLoader(std::string_view patch_text) {
    // The closure owns a copy of the text, so the loader outlives the caller's string_view. Each
    // call rebuilds the document from that copy with a file lookup that never finds a file; the
    // parse error is dropped and only BuildText's result is returned.
    return [text = std::string(patch_text)](PatchDocument& doc) {
        patch_text::Error e;
        const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
            return std::nullopt;
        };
        return patch_text::BuildText(text, doc, no_files, &e);
    };
}

}  // namespace

EffectUnderTest::EffectUnderTest(std::string_view patch_text, vst::audioMasterCallback host)
    : EffectUnderTest(TextLoader(patch_text), host) {}

EffectUnderTest::EffectUnderTest(const PatchLoader& loader, vst::audioMasterCallback host) {
    bool failed = false;
    // MdVst reports a refused patch through `failed`; the object is then deleted here and effect_
    // stays null, so ok() is false.
    auto* effect = new MdVst(host, &failed, loader);
    if (failed) {
        delete effect;
        return;
    }
    effect_ = effect;
}

EffectUnderTest::~EffectUnderTest() {
    // The close call through the dispatcher is what destroys the effect, so there is no delete
    // here; a refused effect was already deleted in the constructor.
    if (effect_) Dispatch(vst::effClose);
}

intptr_t EffectUnderTest::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                   float opt) {
    return aeffect()->dispatcher(aeffect(), opcode, index, value, ptr, opt);
}

std::string EffectUnderTest::Text(int32_t opcode, int32_t index) {
    // The buffer is zeroed, so a call that writes nothing gives an empty string.
    char text[256] = {};
    Dispatch(opcode, index, 0, text);
    return text;
}

void EffectUnderTest::Start(float rate, int32_t block) {
    // The rate travels in `opt` and the block size in `value`; effMainsChanged with 1 then resumes
    // the effect with both in place.
    Dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
    Dispatch(vst::effSetBlockSize, 0, block);
    Dispatch(vst::effMainsChanged, 0, 1);
}

void EffectUnderTest::Run(std::vector<std::vector<float>>& inputs,
                          std::vector<std::vector<float>>& outputs, int32_t frames, bool adding) {
    std::vector<float*> in;
    std::vector<float*> out;
    for (auto& c : inputs) in.push_back(c.data());
    for (auto& c : outputs) out.push_back(c.data());
    // `adding` picks the old accumulating call, which adds into `outputs` instead of overwriting
    // them, so callers must hand it cleared buffers.
    auto* process = adding ? aeffect()->process : aeffect()->processReplacing;
    process(aeffect(), in.data(), out.data(), frames);
}

void EffectUnderTest::SendMidi(std::vector<vst::VstMidiEvent>& events) {
    // events_block_ is a member so the VstEvents block is still alive after the dispatch; it is
    // sized for the count and zeroed. Its slots point into the caller's `events`.
    events_block_.assign(vst::VstEventsSize(events.size()), 0);
    auto* block = reinterpret_cast<vst::VstEvents*>(events_block_.data());
    block->numEvents = static_cast<int32_t>(events.size());
    vst::VstEvent** slots = vst::EventPointers(block);
    for (size_t i = 0; i < events.size(); ++i) {
        slots[i] = reinterpret_cast<vst::VstEvent*>(&events[i]);
    }
    Dispatch(vst::effProcessEvents, 0, 0, block);
}

std::vector<std::vector<float>> EffectUnderTest::Render(
    const std::vector<TimedMidi>& midi, int64_t frames,
    const std::function<int32_t(int64_t)>& call_size) {
    const auto inputs = static_cast<size_t>(aeffect()->numInputs);
    const auto outputs = static_cast<size_t>(aeffect()->numOutputs);
    std::vector<std::vector<float>> result(outputs);
    size_t next_event = 0;
    for (int64_t done = 0; done < frames;) {
        // Clamps the answer to between 1 and the frames left. With 1000 frames and 900 done, an
        // answer of 512 gives 100 and an answer of 0 gives 1.
        const int32_t n = static_cast<int32_t>(
            std::clamp<int64_t>(call_size(frames - done), 1, frames - done));
        std::vector<vst::VstMidiEvent> events;
        // Takes each remaining event timed before this call's end; one timed before `done` still
        // goes into this call, with delta 0 from the max below.
        for (; next_event < midi.size() && midi[next_event].time < done + n; ++next_event) {
            const TimedMidi& m = midi[next_event];
            vst::VstMidiEvent e{};
            e.type = vst::kVstMidiType;
            // byteSize leaves out the 8 bytes of the type and byteSize fields themselves.
            e.byteSize = sizeof(vst::VstMidiEvent) - 8;
            e.deltaFrames = static_cast<int32_t>(std::max<int64_t>(m.time - done, 0));
            e.midiData[0] = static_cast<char>(m.status);
            e.midiData[1] = static_cast<char>(m.data1);
            e.midiData[2] = static_cast<char>(m.data2);
            events.push_back(e);
        }
        if (!events.empty()) SendMidi(events);
        // Fresh zeroed buffers for each call: the inputs stay silent, and no output carries over
        // from an earlier call.
        std::vector<std::vector<float>> in(inputs, std::vector<float>(static_cast<size_t>(n)));
        std::vector<std::vector<float>> out(outputs, std::vector<float>(static_cast<size_t>(n)));
        Run(in, out, n);
        for (size_t c = 0; c < outputs; ++c) {
            result[c].insert(result[c].end(), out[c].begin(), out[c].end());
        }
        done += n;
    }
    return result;
}

}  // namespace md::test
