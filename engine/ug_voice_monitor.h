// "VoiceMonitor" (ug_voice_monitor): one per voice of a polyphonic container, fed by every
// audio output through which the voice reaches the shared part of the patch. Once none of
// those outputs has run for a whole sub-block and the voice was released more than 30
// samples ago, it asks the voice's note source to suspend the voice (UET_SUSPEND), so that
// silent released voices cost nothing.
//
// Plugs: those of "Float Adder" ("Out" unused, "In" takes any number of sources).
//
// Threads: construction and connection at setup; the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_adder.h"

namespace md {

class Voice;

class ug_voice_monitor : public ug_adder {
public:
    // A released voice counts as silent only this many samples after its release.
    static constexpr int32_t kReleaseGrace = 30;

    std::unique_ptr<ug_base> CreateInstance() const override;
    // Does no audio work; assumes an input runs and checks the inputs 4 samples later.
    void Open() override;
    // Tracks which inputs run; every change starts a new sub-block of waiting.
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;
    // After each slice: counts quiet samples and asks for suspension when due.
    void ProcessSlice(int n) override;
    // Back with its voice: waits a new sub-block before the voice may go again.
    void Resume() override;

    // Setup: the voice this monitor watches.
    void set_voice(Voice* voice) { voice_ = voice; }
    Voice* voice() const { return voice_; }

private:
    void Check();

    Voice* voice_ = nullptr;
    int samples_left_ = 0;
    bool any_running_ = true;
    bool suspend_posted_ = false;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kVoiceMonitorDescriptions[] = {
    {"VoiceMonitor", ModuleCategory::kStructure, ModuleSide::kAudio,
     "Made by the runtime, one per voice: it puts a voice to sleep once the note is released and "
     "the voice has fallen silent, so that idle voices cost nothing. Patches do not place it "
     "themselves."},
};

}  // namespace md
