/*
 * Wraps one loaded plug-in. Load opens the library and finds its entry, then creates the effect
 * inside a CreationScope so calls made during creation reach the given Host. It checks the
 * returned record, links it to the host through AEffect::user and sends effOpen. The other methods
 * forward to the effect's dispatcher, keeping the Host's sample rate and block size in step with
 * what the plug-in was told. The destructor suspends a resumed plug-in and closes the effect; the
 * library member is released after the body runs.
 */
#include "tools/mdhost/plugin.h"

#include <algorithm>
#include <cstring>

#include "hostedvst/vst_calls.h"
#include "tools/mdhost/error.h"

namespace mdhost {

namespace vst = md::vst;

std::unique_ptr<Plugin> Plugin::Load(const std::string& path, Host& host) {
    Library library = Library::Open(path);
    auto entry = reinterpret_cast<vst::PluginEntryProc>(library.Symbol("VSTPluginMain"));
    if (entry == nullptr) entry = reinterpret_cast<vst::PluginEntryProc>(library.Symbol("main"));
    if (entry == nullptr) {
        throw HostError(path + ": no plug-in entry (neither VSTPluginMain nor main is exported)");
    }
    vst::AEffect* effect = nullptr;
    {
        Host::CreationScope scope(host);
        effect = entry(&Host::Callback);
    }
    if (effect == nullptr) throw HostError(path + ": the plug-in's entry returned no effect");
    if (effect->magic != vst::kEffectMagic) {
        throw HostError(path + ": the entry's record is not an effect (bad magic number)");
    }
    if (effect->dispatcher == nullptr) throw HostError(path + ": the effect has no dispatcher");
    effect->user = &host;
    // The host answers audioMasterCurrentId with this ID.
    host.set_unique_id(effect->uniqueID);
    std::unique_ptr<Plugin> plugin(new Plugin(std::move(library), effect, host, path));
    plugin->Dispatch(vst::effOpen);
    return plugin;
}

Plugin::Plugin(Library library, vst::AEffect* effect, Host& host, std::string path)
    : library_(std::move(library)), effect_(effect), host_(host), path_(std::move(path)) {}

Plugin::~Plugin() {
    if (resumed_) Suspend();
    Dispatch(vst::effClose);  // the plug-in frees its record here
}

intptr_t Plugin::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                          float opt) const {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string Plugin::Text(int32_t opcode, int32_t index) const {
    return md::VstText(*effect_, opcode, index);
}

intptr_t Plugin::CanDo(const char* query) const {
    return md::VstCanDo(*effect_, query);
}

void Plugin::SetSampleRate(double rate) {
    host_.set_sample_rate(rate);
    Dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
}

void Plugin::SetBlockSize(int32_t frames) {
    host_.set_block_size(frames);
    Dispatch(vst::effSetBlockSize, 0, frames);
}

void Plugin::Resume() {
    // Mains goes on before start-process; Suspend undoes the two in reverse order.
    Dispatch(vst::effMainsChanged, 0, 1);
    Dispatch(vst::effStartProcess);
    resumed_ = true;
}

void Plugin::Suspend() {
    Dispatch(vst::effStopProcess);
    Dispatch(vst::effMainsChanged, 0, 0);
    resumed_ = false;
}

void Plugin::Process(float** inputs, float** outputs, int32_t frames) const {
    // processReplacing is used only when the effect both sets the flag and supplies the function.
    // Otherwise outputs are zeroed first, because the older process call adds into them. A
    // negative frame count clears 0 samples.
    if (HasFlag(vst::effFlagsCanReplacing) && effect_->processReplacing != nullptr) {
        effect_->processReplacing(effect_, inputs, outputs, frames);
        return;
    }
    for (int32_t c = 0; c < effect_->numOutputs; ++c) {
        std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(std::max(frames, 0)));
    }
    if (effect_->process != nullptr) effect_->process(effect_, inputs, outputs, frames);
}

std::vector<uint8_t> Plugin::GetChunk(bool one_program) const {
    if (!HasFlag(vst::effFlagsProgramChunks)) {
        throw HostError(path_ + ": the plug-in keeps no chunks (no program-chunks flag)");
    }
    void* data = nullptr;
    // The bytes are copied before returning, so callers never hold the plug-in's own pointer.
    const intptr_t size = Dispatch(vst::effGetChunk, one_program ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr) throw HostError(path_ + ": the plug-in gave no chunk");
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

void Plugin::SetChunk(std::span<const uint8_t> bytes, bool one_program) const {
    if (!HasFlag(vst::effFlagsProgramChunks)) {
        throw HostError(path_ + ": the plug-in keeps no chunks (no program-chunks flag)");
    }
    // The dispatcher takes a non-const void*, hence the const_cast; the chunk's size goes in
    // value.
    Dispatch(vst::effSetChunk, one_program ? 1 : 0, static_cast<intptr_t>(bytes.size()),
             const_cast<uint8_t*>(bytes.data()));
}

}  // namespace mdhost
