// "Audio In" (ug_wave_in) in "File" mode and "Wave Player" (ug_wave_player): play a WAVE file
// from its start at every rising Gate, transposed by "Pitch Shift" (1 V/octave, 5 V = the
// file's own pitch), looping between the file's "smpl" loop points while the Gate is high.
//
// The whole file is loaded, as floats, when the engine starts (Open, setup thread); a new file
// name while the engine runs is loaded on the GUI thread (WaveLoader). Playback refills a
// 4096-float buffer from that memory, keeping 8 frames of history, and interpolates with the
// 8-tap "Sine-C Interpolation" table at a 24-bit fixed-point fraction.
//
// "Audio In" in "Soundcard In" mode does nothing (there is no sound card input here).
//
// Threads: ListInterface, Clone and Open at setup; the rest on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "document/module_info.h"
#include "engine/ug_base.h"
#include "modules/wave_loader.h"

namespace md {

struct WaveAudio;

class ug_wave_in : public ug_base {
public:
    enum { pn_gate, pn_pitch_shift, pn_left_out, pn_right_out, pn_file_name, pn_mode };
    enum { kModeFile = 0, kModeSoundcard = 1 };

    static constexpr int kBufferFloats = 4096;
    static constexpr int kHistoryFrames = 8;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // The copy shares this unit's loader (and so its loaded file).
    std::unique_ptr<ug_base> Clone() override;
    // In file mode, loads the file named now; silence until the Gate rises.
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;
    // WaveLoader::kArrived: takes the file the GUI thread loaded.
    void OnUiNotify(int kind, int value) override;

    // The loaded file's audio; null without one. Tests.
    const WaveAudio* audio() const { return audio_; }

protected:
    // "Audio In" and "Wave Player" list their plugs with these texts.
    void ListPlugs(InterfaceList& list, const char* gate_default, bool with_mode);
    // True for a type that has no "Mode" and always plays its file.
    virtual bool AlwaysFileMode() const { return false; }

private:
    using Renderer = void (ug_wave_in::*)(int offset, int count);

    // Process functions.
    void GateScan(int offset, int count);  // a file is loaded
    void NoFile(int offset, int count);    // silence, then sleep
    // Renderers, called by GateScan.
    template <int kChannels, bool kPitchStreams>
    void Render(int offset, int count);
    void RenderZeros(int offset, int count);

    // Uses `result` (a file or none) from now on: silence until the next rising Gate.
    void Use(const WaveLoader::Result* result);
    void OnFileName();
    void ChooseRenderer();
    // Playback from the first frame at buffer index `offset`.
    void Restart(int offset);
    // Moves the history to the buffer's start and fills the rest from the file; false (with
    // the zero renderer installed) when the data has ended. `offset`: the buffer index whose
    // Gate decides whether the loop applies.
    bool Refill(int offset);
    // The data ended at `offset`: the outputs stop there and are silent to `offset + count`.
    void EndOfData(int offset, int count);
    int32_t IncrementFor(float pitch) const;

    float* gate_ = nullptr;
    float* pitch_shift_ = nullptr;
    float* left_out_ = nullptr;
    float* right_out_ = nullptr;
    std::string* file_name_ = nullptr;
    int16_t mode_ = kModeSoundcard;
    bool file_mode_ = false;  // taken at Open

    std::shared_ptr<WaveLoader> loader_;
    int inbox_ = -1;
    const WaveLoader::Result* loaded_ = nullptr;  // the file (or failed name) in use
    const WaveAudio* audio_ = nullptr;            // its audio; null for none
    bool awaiting_ = false;                       // a load was asked of the GUI thread
    std::string requested_;                       // the name asked for (room kept at Open)

    const float* table_ = nullptr;  // "Sine-C Interpolation"
    Renderer renderer_ = &ug_wave_in::RenderZeros;
    alignas(16) std::array<float, kBufferFloats> buffer_{};
    uint64_t read_position_ = 0;  // samples of the file's data consumed
    int read_ = 0;                // frame index into the buffer
    int refill_mark_ = 0;         // frame index that triggers a refill
    uint32_t fraction_ = 0;       // 24 bits used
    int32_t increment_ = 0;       // 2^24 = one file frame per output sample
    bool gate_high_ = false;
    int16_t gate_state_ = 0;  // 0: the Gate is not watched; 1: once; 2: streaming
    StreamState pitch_state_ = ST_STOP;
};

class ug_wave_player : public ug_wave_in {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;

protected:
    bool AlwaysFileMode() const override { return true; }
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kWavePlayerDescriptions[] = {
    {"Wave Player", ModuleCategory::kMediaFiles, ModuleSide::kAudio,
     "Plays a WAVE file from its start at each rise of \"Gate\", transposed by \"Pitch Shift\" (1 "
     "V per octave, 5 V being the recording's own pitch), looping between the file's loop points "
     "while the gate stays high. The file comes from the plug-in's data folder or from the patch "
     "itself."},
    {"Audio In", ModuleCategory::kMediaFiles, ModuleSide::kAudio,
     "Plays a WAVE file like \"Wave Player\" when its \"Mode\" is File; its sound-card mode does "
     "nothing in a plug-in."},
};

}  // namespace md
