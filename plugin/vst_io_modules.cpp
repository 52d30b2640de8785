#include "plugin/vst_io_modules.h"

#include <algorithm>
#include <cstring>

#include "engine/md_application.h"
#include "engine/md_audio_master.h"

namespace md {

namespace {

// "Audio" duplicates itself on the document side as connections are made, one host channel
// each. The output's copies take no default value: an unconnected host output is silent.
constexpr int32_t kInAudioFlags = plug_flag::kSpare;
constexpr int32_t kOutAudioFlags =
    plug_flag::kSpare | plug_flag::kSparePlugin | plug_flag::kNoAudioDefault;

// The effect object behind the engine that runs `unit`; null when the engine was not
// started by a plug-in (tools, tests of the bare engine).
VstIoOwner* FindOwner(const ug_base& unit) {
    auto* master = dynamic_cast<MdAudioMaster*>(unit.engine);
    return master ? dynamic_cast<VstIoOwner*>(master->application()) : nullptr;
}

}  // namespace

// --- ug_vst_in -------------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_vst_in::CreateInstance() const {
    return std::make_unique<ug_vst_in>();
}

void ug_vst_in::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "MIDI Out", "0"));
    list.push_back(
        InterfaceObject::Make(nullptr, DR_OUT, PT_AUDIO, "Audio", "", "", kInAudioFlags));
}

void ug_vst_in::Open() {
    owner_ = FindOwner(*this);
    if (owner_) owner_->SetInputModule(this);
    ug_base::Open();
    SetProcess(&ug_vst_in::CopyIn);
    buffers_.clear();
    for (size_t i = pn_first_audio; i < plugs.size(); ++i) {
        USampBlock* b = plugs[i]->IsAudio() ? plugs[i]->Block() : nullptr;
        buffers_.push_back(b ? b->data() : nullptr);
    }
    host_.assign(buffers_.size(), nullptr);
    for (size_t i = pn_first_audio; i < plugs.size(); ++i) {
        if (plugs[i]->IsAudio()) plugs[i]->TransmitState(position, ST_RUN);
    }
}

void ug_vst_in::Close() {
    if (owner_) owner_->SetInputModule(nullptr);
    owner_ = nullptr;
    ug_base::Close();
}

void ug_vst_in::SetInputPointers(float* const* inputs, int channel_count) {
    for (size_t i = 0; i < host_.size(); ++i) {
        host_[i] = inputs && static_cast<int>(i) < channel_count ? inputs[i] : nullptr;
    }
}

void ug_vst_in::SendMidi(int delta, uint32_t message) {
    plug(pn_midi_out)->SendMidi(position + static_cast<uint32_t>(delta), message);
}

void ug_vst_in::CopyIn(int offset, int count) {
    const size_t bytes = static_cast<size_t>(count) * sizeof(float);
    for (size_t i = 0; i < buffers_.size(); ++i) {
        float* out = buffers_[i];
        if (!out) continue;
        if (host_[i]) {
            std::memcpy(out + offset, host_[i], bytes);
            host_[i] += count;
        } else {
            std::memset(out + offset, 0, bytes);
        }
    }
}

// --- ug_vst_out ------------------------------------------------------------------------------

ug_vst_out::ug_vst_out() {
    flags |= ug_flag::kPolyStop;
}

std::unique_ptr<ug_base> ug_vst_out::CreateInstance() const {
    return std::make_unique<ug_vst_out>();
}

void ug_vst_out::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_MIDI, "MIDI In", "0"));
    list.push_back(
        InterfaceObject::Make(nullptr, DR_IN, PT_AUDIO, "Audio", "", "", kOutAudioFlags));
}

void ug_vst_out::Open() {
    owner_ = FindOwner(*this);
    if (owner_) owner_->SetOutputModule(this);
    ug_base::Open();
    buffers_.clear();
    for (size_t i = pn_first_audio; i < plugs.size(); ++i) {
        USampBlock* b = plugs[i]->IsAudio() ? plugs[i]->Block() : nullptr;
        buffers_.push_back(b ? b->data() : nullptr);
    }
    host_.assign(buffers_.size(), nullptr);
    midi_.clear();
    midi_.reserve(kMidiCapacity);
    midi_read_ = 0;
    SetProcess(&ug_vst_out::ChooseCopy);
}

void ug_vst_out::Close() {
    if (owner_) owner_->SetOutputModule(nullptr);
    owner_ = nullptr;
    ug_base::Close();
}

void ug_vst_out::HandleEvent(UEvent* e) {
    if (e->type == UET_MIDI) {
        OnMidiData(e->time, static_cast<uint32_t>(e->value));
        return;
    }
    ug_base::HandleEvent(e);
}

void ug_vst_out::SetOutputPointers(float* const* outputs, int channel_count) {
    for (size_t i = 0; i < host_.size(); ++i) {
        host_[i] = outputs && static_cast<int>(i) < channel_count ? outputs[i] : nullptr;
    }
}

void ug_vst_out::OnMidiData(uint32_t time, uint32_t message) {
    if (midi_.size() == midi_.capacity() && midi_read_ > 0) {
        // Make room by forgetting what the host has already been given.
        midi_.erase(midi_.begin(), midi_.begin() + static_cast<std::ptrdiff_t>(midi_read_));
        midi_read_ = 0;
    }
    if (midi_.size() < midi_.capacity()) midi_.push_back({time, message});
}

std::span<const ug_vst_out::MidiEntry> ug_vst_out::PendingMidi() const {
    return std::span<const MidiEntry>(midi_).subspan(midi_read_);
}

void ug_vst_out::ConsumeMidi(size_t count) {
    midi_read_ = std::min(midi_.size(), midi_read_ + count);
    if (midi_read_ == midi_.size()) {
        midi_.clear();
        midi_read_ = 0;
    }
}

// The host says only at its first process call whether it adds or overwrites, so the copy
// is chosen there, once per engine start.
void ug_vst_out::ChooseCopy(int offset, int count) {
    if (!owner_ || owner_->IsReplacing()) {
        SetProcess(&ug_vst_out::CopyOut<false>);
    } else {
        SetProcess(&ug_vst_out::CopyOut<true>);
    }
    RunProcess(offset, count);
}

template <bool kAdding>
void ug_vst_out::CopyOut(int offset, int count) {
    for (size_t i = 0; i < buffers_.size(); ++i) {
        float* out = host_[i];
        if (!out) continue;
        const float* in = buffers_[i];
        if (kAdding) {
            if (in) {
                for (int k = 0; k < count; ++k) out[k] += in[offset + k];
            }
        } else if (in) {
            std::memcpy(out, in + offset, static_cast<size_t>(count) * sizeof(float));
        } else {
            std::memset(out, 0, static_cast<size_t>(count) * sizeof(float));
        }
        host_[i] = out + count;
    }
}

}  // namespace md
