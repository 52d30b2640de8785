#include "plugin/vst_io_modules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "modules/sse_lanes.h"
#include "modules/unit_report.h"

// 256-bit integer vectors where the processor may have them (asked at run time).
#if MD_SSE_LANES && (defined(__x86_64__) || defined(__i386__))
#define MD_WIDE_LANES 1
#include <immintrin.h>
#else
#define MD_WIDE_LANES 0
#endif

namespace md {

namespace {

// "Audio" duplicates itself on the document side as connections are made, one host channel
// each. The output's copies take no default value: an unconnected host output is silent.
constexpr int32_t kInAudioFlags = plug_flag::kSpare;
constexpr int32_t kOutAudioFlags =
    plug_flag::kSpare | plug_flag::kSparePlugin | plug_flag::kNoAudioDefault;

constexpr const char* kNonFiniteOutput =
    "The output carried samples that are not numbers or are infinite: they were replaced by "
    "silence.";

// The output's check for samples that are infinite or not a number, in the pass that copies
// them to the host. A sample's exponent is all ones exactly when it is one of those; adding
// one to its exponent then carries into the sign bit, so the marks of all samples ORed
// together tell at the end, without a branch per sample. On processors with 256-bit integer
// vectors the pass runs in those, as fast as a plain copy of the buffer.
constexpr uint32_t kExponent = 0x7F800000u;
constexpr uint32_t kExponentOne = 0x00800000u;

uint32_t NonFiniteMark(const float* x) {
    uint32_t bits;
    std::memcpy(&bits, x, sizeof bits);
    return (bits & kExponent) + kExponentOne;
}

// Passes over x[0..count), copying it to `out` with kCopy; true when a sample is infinite or
// not a number.
template <bool kCopy>
bool PassBaseline(float* out, const float* x, int count) {
    int k = 0;
    int lanes = 0;
#if MD_SSE_LANES
    const __m128i exponent = _mm_set1_epi32(static_cast<int>(kExponent));
    const __m128i one = _mm_set1_epi32(static_cast<int>(kExponentOne));
    __m128i m0 = _mm_setzero_si128();
    __m128i m1 = m0;
    for (; k + 8 <= count; k += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k + 4));
        if constexpr (kCopy) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 4), b);
        }
        m0 = _mm_or_si128(m0, _mm_add_epi32(_mm_and_si128(a, exponent), one));
        m1 = _mm_or_si128(m1, _mm_add_epi32(_mm_and_si128(b, exponent), one));
    }
    lanes = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(m0, m1)));
#endif
    uint32_t marks = 0;
    for (; k < count; ++k) {
        if constexpr (kCopy) out[k] = x[k];
        marks |= NonFiniteMark(x + k);
    }
    return (lanes != 0) | ((marks & 0x80000000u) != 0);
}

#if MD_WIDE_LANES
template <bool kCopy>
__attribute__((target("avx2"))) bool PassWide(float* out, const float* x, int count) {
    int k = 0;
    const __m256i exponent = _mm256_set1_epi32(static_cast<int>(kExponent));
    const __m256i one = _mm256_set1_epi32(static_cast<int>(kExponentOne));
    __m256i m0 = _mm256_setzero_si256();
    __m256i m1 = m0;
    for (; k + 16 <= count; k += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k + 8));
        if constexpr (kCopy) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 8), b);
        }
        m0 = _mm256_or_si256(m0, _mm256_add_epi32(_mm256_and_si256(a, exponent), one));
        m1 = _mm256_or_si256(m1, _mm256_add_epi32(_mm256_and_si256(b, exponent), one));
    }
    const int lanes = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(m0, m1)));
    uint32_t marks = 0;
    for (; k < count; ++k) {
        if constexpr (kCopy) out[k] = x[k];
        marks |= NonFiniteMark(x + k);
    }
    return (lanes != 0) | ((marks & 0x80000000u) != 0);
}
#endif

// The effect object behind the engine that runs `unit`; null when the engine was not
// started by a plug-in (tools, tests of the bare engine).
VstIoOwner* FindOwner(const ug_base& unit) {
    auto* master = dynamic_cast<MdAudioMaster*>(unit.engine);
    return master ? dynamic_cast<VstIoOwner*>(master->application()) : nullptr;
}

}  // namespace

FinitePasses BaselineFinitePasses() {
    return {&PassBaseline<true>, &PassBaseline<false>};
}

FinitePasses FinitePassesForThisProcessor() {
#if MD_WIDE_LANES
    if (__builtin_cpu_supports("avx2")) return {&PassWide<true>, &PassWide<false>};
#endif
    return BaselineFinitePasses();
}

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

void ug_vst_in::SendHostMidi(int32_t delta, int32_t frames, uint32_t message) {
    SendMidi(SettleEventOffset(delta, frames), message);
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
    told_non_finite_ = false;
    passes_ = FinitePassesForThisProcessor();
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
        const float* in = buffers_[i] ? buffers_[i] + offset : nullptr;
        if (!in) {
            if (!kAdding) std::memset(out, 0, static_cast<size_t>(count) * sizeof(float));
        } else if (kAdding) {
            // The host's samples are not ours to lose: look before adding.
            if (passes_.check(nullptr, in, count)) {
                CopyFinite<true>(out, in, count);
            } else {
                for (int k = 0; k < count; ++k) out[k] += in[k];
            }
        } else if (passes_.copy(out, in, count)) {
            CopyFinite<false>(out, in, count);  // copied already: again, with care
        }
        host_[i] = out + count;
    }
}

template <bool kAdding>
void ug_vst_out::CopyFinite(float* out, const float* in, int count) {
    bool replaced = false;
    for (int k = 0; k < count; ++k) {
        const bool finite = std::isfinite(in[k]);
        replaced |= !finite;
        const float v = finite ? in[k] : 0.0f;
        out[k] = kAdding ? out[k] + v : v;
    }
    if (replaced && !told_non_finite_) {
        told_non_finite_ = true;
        ReportToUser(*this, kNonFiniteOutput);
    }
}

}  // namespace md
