// libFuzzer target of the whole plug-in: each input is loaded as the patch of an effect, which
// is then started as a host starts it and played a chord for a few blocks. A patch that loads
// must play without a crash or a sanitizer report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "document/patch_document.h"
#include "platform/message_box.h"
#include "plugin/catalogue.h"
#include "plugin/md_vst.h"
#include "platform/vst2_abi.h"

namespace {

using namespace md;

constexpr int32_t kBlock = 128;
constexpr int kBlocks = 6;

intptr_t Host(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

intptr_t Dispatch(vst::AEffect* a, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                  void* ptr = nullptr, float opt = 0.0f) {
    return a->dispatcher(a, opcode, index, value, ptr, opt);
}

// A note on at the start of the first block and its release in the third; a program change
// and a controller in between. The host's lists stay alive until the process call has read
// them, so they live in the caller's `events` and `list_bytes`.
void SendMidi(vst::AEffect* a, int block, std::vector<vst::VstMidiEvent>& events,
              std::vector<uint8_t>& list_bytes) {
    static const uint8_t kMessages[][3] = {
        {0x90, 60, 100}, {0x90, 67, 90}, {0xB0, 1, 64}, {0xC0, 1, 0}, {0x80, 60, 0}};
    events.clear();
    const auto add = [&](int32_t delta, const uint8_t* m) {
        vst::VstMidiEvent e{};
        e.type = vst::kVstMidiType;
        e.byteSize = static_cast<int32_t>(sizeof e) - 8;
        e.deltaFrames = delta;
        for (int i = 0; i < 3; ++i) e.midiData[i] = static_cast<char>(m[i]);
        events.push_back(e);
    };
    if (block == 0) {
        add(0, kMessages[0]);
        add(17, kMessages[1]);
    } else if (block == 1) {
        add(5, kMessages[2]);
        add(90, kMessages[3]);
    } else if (block == 2) {
        add(64, kMessages[4]);
    }
    if (events.empty()) return;
    list_bytes.assign(vst::VstEventsSize(events.size()), 0);
    auto* list = reinterpret_cast<vst::VstEvents*>(list_bytes.data());
    list->numEvents = static_cast<int32_t>(events.size());
    vst::VstEvent** slots = vst::EventPointers(list);
    for (size_t i = 0; i < events.size(); ++i) {
        slots[i] = reinterpret_cast<vst::VstEvent*>(&events[i]);
    }
    Dispatch(a, vst::effProcessEvents, 0, 0, list);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    md::InstallPluginCatalogue();
    // Load and build messages would flood the output.
    platform::SetMessageSink([](const platform::Message&) { return platform::MessageResult::Ok; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const PatchLoader loader = [bytes](PatchDocument& doc) {
        LoadOptions options;
        options.plugin_mode = false;  // nothing written to disk
        return doc.LoadFromBytes(bytes, options);
    };
    bool failed = false;
    auto* effect = new MdVst(&Host, &failed, loader);
    if (failed) {
        delete effect;
        return 0;
    }
    vst::AEffect* a = effect->GetAeffect();
    Dispatch(a, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    Dispatch(a, vst::effSetBlockSize, 0, kBlock);
    Dispatch(a, vst::effMainsChanged, 0, 1);

    const auto inputs = static_cast<size_t>(std::max(a->numInputs, 0));
    const auto outputs = static_cast<size_t>(std::max(a->numOutputs, 0));
    std::vector<std::vector<float>> in(inputs, std::vector<float>(kBlock, 0.25f));
    std::vector<std::vector<float>> out(outputs, std::vector<float>(kBlock));
    std::vector<float*> in_ptrs, out_ptrs;
    for (auto& c : in) in_ptrs.push_back(c.data());
    for (auto& c : out) out_ptrs.push_back(c.data());
    std::vector<vst::VstMidiEvent> events;
    std::vector<uint8_t> list_bytes;
    for (int block = 0; block < kBlocks; ++block) {
        SendMidi(a, block, events, list_bytes);
        a->processReplacing(a, in_ptrs.data(), out_ptrs.data(), kBlock);
    }
    Dispatch(a, vst::effMainsChanged, 0, 0);
    Dispatch(a, vst::effClose);  // deletes the effect
    return 0;
}
