// One loaded VST 2.x plug-in, driven the way a host drives it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/vst2_abi.h"
#include "tools/mdhost/host.h"
#include "tools/mdhost/library.h"

namespace mdhost {

// Calls go from one driving thread unless a method says otherwise; that thread also makes the
// process calls (mdhost renders offline, so there is no separate audio thread).
class Plugin {
public:
    // Loads the library, calls its entry ("VSTPluginMain", else "main") with `host`'s
    // callback, checks the record's magic, binds the record to `host` and sends effOpen.
    // Throws HostError. `host` must outlive the plug-in.
    static std::unique_ptr<Plugin> Load(const std::string& path, Host& host);

    // Stops and suspends if resumed, sends effClose, unloads the library.
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    md::vst::AEffect& effect() const { return *effect_; }
    const std::string& path() const { return path_; }

    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0) const;
    // The text a string opcode (effGetEffectName, effGetParamName, ...) writes. The buffer is
    // far larger than the interface's limits, which plug-ins often exceed.
    std::string Text(int32_t opcode, int32_t index = 0) const;
    // effCanDo: 1 yes, -1 no, 0 don't know.
    intptr_t CanDo(const char* query) const;
    bool HasFlag(int32_t flag) const { return (effect_->flags & flag) != 0; }

    // Hosts send these while suspended (torture also while running); the host's own answers
    // to the plug-in follow them.
    void SetSampleRate(double rate);
    void SetBlockSize(int32_t frames);
    // effMainsChanged 1 then effStartProcess; Suspend the reverse.
    void Resume();
    void Suspend();
    bool resumed() const { return resumed_; }

    // One process call of `frames` samples: processReplacing, or else the accumulating
    // process into outputs cleared first. `inputs` and `outputs` hold numInputs and numOutputs
    // buffers of at least `frames` samples.
    void Process(float** inputs, float** outputs, int32_t frames) const;

    // The plug-in's chunk (effGetChunk), copied. Throws HostError when the plug-in declares no
    // chunks or answers none.
    std::vector<uint8_t> GetChunk(bool one_program) const;
    // effSetChunk. Throws HostError when the plug-in declares no chunks.
    void SetChunk(std::span<const uint8_t> bytes, bool one_program) const;

private:
    Plugin(Library library, md::vst::AEffect* effect, Host& host, std::string path);

    Library library_;  // unloaded last
    md::vst::AEffect* effect_;
    Host& host_;
    std::string path_;
    bool resumed_ = false;
};

}  // namespace mdhost
