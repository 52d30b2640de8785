/*
 * Audio and MIDI adders. The audio adder keeps its sources in an InputArray_Float bound to its In
 * plug and caches each source's sample pointer at Open. Each source state change rebuilds the set
 * of running sources and the sum of the constant ones, then picks a process function for none,
 * one, two or more running sources, with or without the constant. With a single source and no
 * voice involved it becomes a wire, sharing the source's buffer and only passing states on. The
 * MIDI adder sleeps and forwards every MIDI event to its output.
 */
#include "engine/ug_adder.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace md {

namespace {

// "Out" of the audio adder is a duplicating spare on the document side; "In" takes many
// sources and carries no default of its own.
constexpr int32_t kAdderOutFlags = plug_flag::kSpare;
constexpr int32_t kAdderInFlags = plug_flag::kAdderInput | plug_flag::kNoAudioDefault;

// The first plug of the given direction, in plug order; null when there is none.
UPlug* FirstPlug(const ug_base& unit, bool output) {
    for (const auto& p : unit.plugs) {
        if (output ? p->IsOutput() : p->IsInput()) return p.get();
    }
    return nullptr;
}

}  // namespace

void InputArray_Float::AddInput(UPlug* source) {
    // Duplicate sources become separate entries; sample pointers are filled in at Open.
    inputs_.push_back(Input{source, nullptr, false});
}

// Removes only the first matching entry; an unknown source changes nothing.
void InputArray_Float::RemoveInput(UPlug* source) {
    auto it = std::find_if(inputs_.begin(), inputs_.end(),
                           [source](const Input& in) { return in.source == source; });
    if (it != inputs_.end()) inputs_.erase(it);
}

// --- ug_adder -------------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_adder::CreateInstance() const {
    return std::make_unique<ug_adder>();
}

void ug_adder::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_AUDIO, "Out", "", "", kAdderOutFlags));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_AUDIO, "In", "", "", kAdderInFlags));
}

void ug_adder::AllocateBuffers() {
    ug_base::AllocateBuffers();
    // The In plug's data then points at sources_, which is how the polyphony code recognises an
    // adder's source list.
    if (UPlug* in = FirstPlug(*this, false); in && (in->flags & uplug_flag::kOwnerObject)) {
        in->data = &sources_;
    }
}

bool ug_adder::BecomeWire() {
    // Reset on every call, so an earlier result does not outlive a change of sources.
    wire_ = false;
    // Classes derived from the adder (voice combiner, voice monitor) do more than sum.
    if (typeid(*this) != typeid(ug_adder) || sources_.size() != 1) return false;
    UPlug* source = sources_.inputs()[0].source;
    UPlug* out = FirstPlug(*this, true);
    // A source without a buffer has nothing to share.
    if (!source || !out || !source->Block()) return false;
    // A voice's unit is suspended with its voice and stops writing its buffer while the
    // other side may still be read.
    constexpr uint32_t kVoice = ug_flag::kPolyCloned;
    if ((flags & kVoice) || (source->owner->flags & kVoice)) return false;
    out->ShareBufferOf(source);
    wire_ = true;
    return true;
}

void ug_adder::Open() {
    ug_base::Open();  // each source's current state arrives as an event at `position`
    for (InputArray_Float::Input& in : sources_.inputs()) {
        const USampBlock* b = in.source ? in.source->Block() : nullptr;
        in.samples = b ? b->data() : nullptr;
        in.running = false;
    }
    // running_ has one slot per source, so running_count_ can never exceed the source count.
    running_.assign(sources_.size(), nullptr);
    running_count_ = 0;
    constant_sum_ = 0.0f;
    out_plug_ = FirstPlug(*this, true);
    out_ = out_plug_ && out_plug_->Block() ? out_plug_->Block()->data() : nullptr;
    // Without an output buffer, or as a wire, the adder sleeps; a wire still passes states on
    // through Recompute.
    if (!out_ || wire_) {
        SetProcess(&ug_base::SleepProcess);
        return;
    }
    SetProcess(&ug_adder::ProcessConstant);
    ResetStaticCount();
}

void ug_adder::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) {
    for (InputArray_Float::Input& in : sources_.inputs()) {
        // A source connected twice updates both of its entries.
        if (in.source == connection->from) in.running = state == ST_RUN;
    }
    Recompute(time);
}

void ug_adder::Recompute(uint32_t time) {
    if (!out_) return;
    if (wire_) {
        // The output is the source's buffer: its values are there already.
        const bool runs = sources_.size() == 1 && sources_.inputs()[0].running;
        out_plug_->TransmitState(time, runs ? ST_RUN : ST_STATIC);
        return;
    }
    // Constant sources are read at the current buffer offset.
    const int offset = BufferOffset();
    running_count_ = 0;
    float sum = 0.0f;
    for (const InputArray_Float::Input& in : sources_.inputs()) {
        if (in.running && in.samples && running_count_ < static_cast<int>(running_.size())) {
            running_[static_cast<size_t>(running_count_++)] = in.samples;
        } else if (in.samples) {
            sum += in.samples[offset];  // a constant source holds its value at every sample
        }
    }
    constant_sum_ = sum;
    if (running_count_ == 0) {
        SetProcess(&ug_adder::ProcessConstant);
        ResetStaticCount();
        out_plug_->TransmitState(time, ST_STATIC);
        return;
    }
    // A zero constant picks the loop without the add; e.g. constants 0.5 and -0.5 also take it.
    const bool with_constant = sum != 0.0f;
    switch (running_count_) {
        case 1:
            if (with_constant) {
                SetProcess(&ug_adder::ProcessOne<true>);
            } else {
                SetProcess(&ug_adder::ProcessOne<false>);
            }
            break;
        case 2:
            if (with_constant) {
                SetProcess(&ug_adder::ProcessTwo<true>);
            } else {
                SetProcess(&ug_adder::ProcessTwo<false>);
            }
            break;
        default:
            if (with_constant) {
                SetProcess(&ug_adder::ProcessMany<true>);
            } else {
                SetProcess(&ug_adder::ProcessMany<false>);
            }
            break;
    }
    out_plug_->TransmitState(time, ST_RUN);
}

void ug_adder::ProcessConstant(int offset, int count) {
    std::fill(out_ + offset, out_ + offset + count, constant_sum_);
    CountStaticSamples(count);
}

// The sources' buffers are other units' outputs, never this adder's own, hence __restrict:
// it lets the compiler vectorise the loops without run-time overlap checks.
template <bool kWithConstant>
void ug_adder::ProcessOne(int offset, int count) {
    const float* __restrict a = running_[0] + offset;
    float* __restrict o = out_ + offset;
    if constexpr (!kWithConstant) {
        // Without a constant the single source is copied as is.
        std::memcpy(o, a, static_cast<size_t>(count) * sizeof(float));
    } else {
        const float k = constant_sum_;
        for (int i = 0; i < count; ++i) o[i] = a[i] + k;
    }
}

template <bool kWithConstant>
void ug_adder::ProcessTwo(int offset, int count) {
    const float* __restrict a = running_[0] + offset;
    const float* __restrict b = running_[1] + offset;
    float* __restrict o = out_ + offset;
    const float k = constant_sum_;
    for (int i = 0; i < count; ++i) {
        if constexpr (kWithConstant) {
            o[i] = a[i] + b[i] + k;
        } else {
            o[i] = a[i] + b[i];
        }
    }
}

template <bool kWithConstant>
void ug_adder::ProcessMany(int offset, int count) {
    float* __restrict o = out_ + offset;
    const float* __restrict a = running_[0] + offset;
    const float k = constant_sum_;
    for (int i = 0; i < count; ++i) {
        if constexpr (kWithConstant) {
            // The first running source, plus the constant, initialises the output; the rest are
            // added to it.
            o[i] = a[i] + k;
        } else {
            o[i] = a[i];
        }
    }
    // Four sources per pass over the output, added one after another as single passes would:
    // the same sums with a quarter of the output's loads and stores.
    int s = 1;
    // Example: 7 running sources add 1 to 4 in one pass, then 5 and 6 singly.
    for (; s + 4 <= running_count_; s += 4) {
        const float* __restrict b = running_[static_cast<size_t>(s)] + offset;
        const float* __restrict c = running_[static_cast<size_t>(s) + 1] + offset;
        const float* __restrict d = running_[static_cast<size_t>(s) + 2] + offset;
        const float* __restrict e = running_[static_cast<size_t>(s) + 3] + offset;
        for (int i = 0; i < count; ++i) o[i] = (((o[i] + b[i]) + c[i]) + d[i]) + e[i];
    }
    for (; s < running_count_; ++s) {
        const float* __restrict src = running_[static_cast<size_t>(s)] + offset;
        for (int i = 0; i < count; ++i) o[i] += src[i];
    }
}

// --- ug_adder_midi ----------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_adder_midi::CreateInstance() const {
    return std::make_unique<ug_adder_midi>();
}

void ug_adder_midi::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "Out"));
    list.push_back(
        InterfaceObject::Make(nullptr, DR_IN, PT_MIDI, "In", "", "", plug_flag::kAdderInput));
}

void ug_adder_midi::Open() {
    ug_base::Open();
    // The MIDI adder never processes samples; it works from events alone.
    SetProcess(&ug_base::SleepProcess);
}

void ug_adder_midi::HandleEvent(UEvent* e) {
    // Non-MIDI events go to the base class.
    if (e->type != UET_MIDI) {
        ug_base::HandleEvent(e);
        return;
    }
    if (UPlug* out = FirstPlug(*this, true)) {
        // One output message per incoming event, at the event's own time.
        out->SendMidi(e->time, static_cast<uint32_t>(e->value));
    }
}

}  // namespace md
