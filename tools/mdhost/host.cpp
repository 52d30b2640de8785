/*
 * Answers the audioMaster calls a hosted plug-in makes. Callback finds the plug-in's Host through
 * AEffect::user, or through the thread-local host a CreationScope sets while the entry runs, and
 * Answer switches on the opcode. The driving thread brackets each process call with BeginProcess
 * and EndProcess. These record the block's start and length, which place time queries and outgoing
 * MIDI, and mark the thread as processing. MIDI the plug-in sends is gathered under a mutex into a
 * list that TakeOutgoingMidi swaps out.
 */
#include "tools/mdhost/host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "tools/mdhost/time_info.h"

namespace mdhost {

namespace vst = md::vst;

namespace {

// Per thread, so creations running on different threads each see their own host.
thread_local Host* t_creating = nullptr;
// True only on the thread between BeginProcess and EndProcess, so a process-level query from any
// other thread is answered "user".
thread_local bool t_in_process = false;

// What this host offers, answered to audioMasterCanDo.
constexpr std::string_view kHostCanDo[] = {
    "sendVstEvents",    "sendVstMidiEvent",    "sendVstTimeInfo",
    "receiveVstEvents", "receiveVstMidiEvent", "startStopProcess",
};

void CopyText(void* ptr, std::string_view text, size_t capacity) {
    if (ptr == nullptr) return;
    // Copies at most capacity - 1 bytes and then writes the terminating zero. For example,
    // capacity 64 and a 100-character text copy 63 bytes plus the zero. capacity must be at least
    // 1.
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(ptr, text.data(), n);
    static_cast<char*>(ptr)[n] = 0;
}

}  // namespace

// Saving the previous host lets scopes nest: when an inner scope ends, the outer host is current
// again.
Host::CreationScope::CreationScope(Host& host) : previous_(t_creating) {
    t_creating = &host;
}

Host::CreationScope::~CreationScope() {
    t_creating = previous_;
}

intptr_t MD_VST_CALL Host::Callback(vst::AEffect* effect, int32_t opcode, int32_t index,
                                    intptr_t value, void* ptr, float opt) {
    Host* host = effect != nullptr && effect->user != nullptr ? static_cast<Host*>(effect->user)
                                                              : t_creating;
    // With no host to be found, only the version query gets a real answer and every other call
    // gets 0.
    if (host == nullptr) return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
    return host->Answer(effect, opcode, index, value, ptr, opt);
}

void Host::BeginProcess(int64_t start, int32_t frames) {
    block_start_ = start;
    block_frames_ = frames;
    t_in_process = true;
}

void Host::EndProcess() {
    t_in_process = false;
}

std::vector<TimedMidi> Host::TakeOutgoingMidi() {
    std::lock_guard lock(outgoing_mutex_);
    return std::exchange(outgoing_, {});
}

void Host::Collect(const vst::VstEvents* events) {
    if (events == nullptr || events->numEvents <= 0) return;
    // Reads each atomic once, so all events of this call are placed against the same block.
    const int64_t start = block_start_;
    const int32_t frames = block_frames_;
    vst::VstEvent* const* list = vst::EventPointers(events);
    std::lock_guard lock(outgoing_mutex_);
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const vst::VstEvent* e = list[i];
        if (e == nullptr || e->type != vst::kVstMidiType) continue;  // sysex is not kept
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(e);
        // Events outside the block are counted but still kept at start + deltaFrames. max(frames,
        // 1) lets delta 0 pass when the block length is 0. For example, with start 1024 and frames
        // 512, delta 600 is counted and stored at frame 1624.
        if (midi->deltaFrames < 0 || midi->deltaFrames >= std::max(frames, 1)) {
            ++misplaced_outgoing_;
        }
        // Every kept event is stored as exactly three bytes from midiData.
        TimedMidi out{start + midi->deltaFrames, 3, {}};
        for (size_t b = 0; b < 3; ++b) out.bytes[b] = static_cast<uint8_t>(midi->midiData[b]);
        outgoing_.push_back(out);
    }
}

intptr_t Host::Answer(vst::AEffect* /*effect*/, int32_t opcode, int32_t index, intptr_t value,
                      void* ptr, float opt) {
    // Logging happens before the switch, so automate and edit calls are both logged and answered
    // below.
    if (edit_log_) {
        if (opcode == vst::audioMasterAutomate) {
            char text[64];
            std::snprintf(text, sizeof text, "automate %d %f", index, static_cast<double>(opt));
            edit_log_(text);
        } else if (opcode == vst::audioMasterBeginEdit || opcode == vst::audioMasterEndEdit) {
            edit_log_((opcode == vst::audioMasterBeginEdit ? "begin edit " : "end edit ") +
                      std::to_string(index));
        }
    }
    switch (opcode) {
        case vst::audioMasterVersion:
            return vst::kVstVersion;
        case vst::audioMasterCurrentId:
            return unique_id_;
        case vst::audioMasterAutomate:
            ++automations_;
            return 0;
        case vst::audioMasterWantMidi:
            wants_midi_ = true;
            return 1;
        case vst::audioMasterGetTime: {
            // Each thread gets its own record: it stays valid until that thread asks again.
            thread_local vst::VstTimeInfo info;
            const int64_t start = block_start_;
            const int32_t transport =
                vst::kVstTransportPlaying | (start == 0 ? vst::kVstTransportChanged : 0);
            info = MakeTimeInfo(tempo_map_, start, sample_rate_, static_cast<int32_t>(value),
                                transport, start_quarters_);
            return reinterpret_cast<intptr_t>(&info);
        }
        case vst::audioMasterProcessEvents:
            Collect(static_cast<const vst::VstEvents*>(ptr));
            return 1;
        case vst::audioMasterGetSampleRate:
            return static_cast<intptr_t>(sample_rate_);
        case vst::audioMasterGetBlockSize:
            return block_size_;
        case vst::audioMasterGetCurrentProcessLevel:
            return t_in_process ? process_level_.load() : vst::kVstProcessLevelUser;
        case vst::audioMasterGetAutomationState:
            return vst::kVstAutomationOff;
        case vst::audioMasterGetVendorString:
            CopyText(ptr, "md", vst::kVstMaxVendorStrLen);
            return 1;
        case vst::audioMasterGetProductString:
            CopyText(ptr, "mdhost", vst::kVstMaxProductStrLen);
            return 1;
        case vst::audioMasterGetVendorVersion:
            return 1;
        case vst::audioMasterCanDo: {
            if (ptr == nullptr) return 0;
            // ptr is read as a zero-terminated string and must match an entry of kHostCanDo
            // exactly.
            const std::string_view query(static_cast<const char*>(ptr));
            return std::find(std::begin(kHostCanDo), std::end(kHostCanDo), query) !=
                           std::end(kHostCanDo)
                       ? 1
                       : 0;
        }
        case vst::audioMasterGetLanguage:
            return 1;  // English
        case vst::audioMasterWillReplaceOrAccumulate:
            return 1;  // replace
        case vst::audioMasterNeedIdle:
        case vst::audioMasterUpdateDisplay:
        case vst::audioMasterBeginEdit:
        case vst::audioMasterEndEdit:
            return 1;
        default:
            // Window, file selector, offline and speaker calls: a command-line host has none.
            return 0;
    }
}

}  // namespace mdhost
