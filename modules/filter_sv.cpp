#include "modules/filter_sv.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>

#include "modules/denormal.h"
#include "modules/filter_tables.h"
#include "modules/lookup_table.h"
#include "modules/sse_lanes.h"

namespace md {

namespace {

constexpr float kMaxResonance = 0.9992f;

#if MD_SSE_LANES
// Units after the first that a shared slice looks at for partners.
constexpr int kMaxLook = 64;
#endif

}  // namespace

std::unique_ptr<ug_base> ug_filter_sv::CreateInstance() const {
    return std::make_unique<ug_filter_sv>();
}

void ug_filter_sv::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&signal_, DR_IN, PT_AUDIO, "Signal", "0", "", 0x200));
    list.push_back(InterfaceObject::Make(&pitch_, DR_IN, PT_AUDIO, "Pitch", "5", "", 0x1, "Controls the Filter's 'Cutoff'. 1 Volt per Octave"));
    list.push_back(InterfaceObject::Make(&resonance_, DR_IN, PT_AUDIO, "Resonance", "5", "", 0x1, "Emphasises the Cutoff frequency"));
    list.push_back(InterfaceObject::Make(&lp_out_, DR_OUT, PT_AUDIO, "Low Pass", "0"));
    list.push_back(InterfaceObject::Make(&hp_out_, DR_OUT, PT_AUDIO, "Hi Pass", "0"));
    list.push_back(InterfaceObject::Make(&bp_out_, DR_OUT, PT_AUDIO, "Band Pass", "0"));
    list.push_back(InterfaceObject::Make(&br_out_, DR_OUT, PT_AUDIO, "Band Reject", "0"));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Freq Scale", "0", "1 Volt/Octave, 1 Volt/kHz ", 0, "Switches between 1 Volt per Octave or 1 Volt per kHz response.", &freq_scale_));
    // clang-format on
}

void ug_filter_sv::Open() {
    cutoff_table_ = SvCutoffTable(sample_rate());
    limit_table_ = SvResonanceLimitTable();
    radians_per_hz_ = 6.2831855f / sample_rate();
    ug_filter_base::Open();
    SetOutputs({pn_low_pass, pn_hi_pass, pn_band_pass, pn_band_reject});
    settled_ = true;
    l_ = 0.0f;
    b_ = 0.0f;
    // Which outputs are wired does not change while the engine runs.
    const auto wired = [this](int p) { return !plug(p)->connections.empty(); };
    low_pass_only_ = !wired(pn_hi_pass) && !wired(pn_band_pass) && !wired(pn_band_reject);
    high_pass_only_ = !wired(pn_low_pass) && !wired(pn_band_pass) && !wired(pn_band_reject);
    UpdateResonance();
    UpdateCutoff();
    SetProcess(&ug_filter_sv::General<true, false>);
    RunAt(position, &ug_filter_sv::LoadLowPass);
    // Sources have higher sort orders and so run first; one of an equal order could still
    // be waiting for its turn when a filter ahead runs this one's slice.
    inputs_ahead_ = sort_order >= 0;
    lane_done_ = false;
    for (const auto& p : plugs) {
        if (!p->IsInput()) continue;
        for (const UConnection* c : p->connections) {
            if (c->to == p.get() && c->from->owner->sort_order <= sort_order) {
                inputs_ahead_ = false;
            }
        }
    }
}

void ug_filter_sv::LoadLowPass() {
    // A constant input starts with the low-pass state already there: no start-up transient.
    if (!SignalRuns()) l_ = SignalNow();
}

void ug_filter_sv::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    const UPlug* to = connection->to;
    const bool resonance = to == plugs[pn_resonance].get();
    if (resonance) UpdateResonance();
    if (resonance || to == plugs[pn_pitch].get() || to == plugs[pn_freq_scale].get()) {
        UpdateCutoff();
    }
    FilterPlugChange(time, to == plugs[pn_signal].get());
}

template <bool kKhz>
float ug_filter_sv::CutoffCoefficient(float pitch) const {
    if constexpr (!kKhz) {
        if (pitch >= 0.0f) return cutoff_table_->Lookup(std::min(pitch, 1.0f));
    }
    const float hz = PitchToHz(pitch, kKhz);
    return (hz > 0.0f ? hz : 0.0f) * radians_per_hz_;
}

float ug_filter_sv::Damping(float r) const {
    return r > 0.0f ? 2.0f - 2.0f * std::min(r, kMaxResonance) : 2.0f;
}

float ug_filter_sv::Limit(float r) const {
    const float clamped = r > 0.0f ? std::min(r, kMaxResonance) : 0.0f;  // NaN reads 0
    return limit_table_->data()[static_cast<int>(512.0f * clamped)];
}

void ug_filter_sv::UpdateResonance() {
    const float r = resonance_[BufferOffset()];
    q_ = Damping(r);
    f_max_ = Limit(r);
    f_ = std::min(f_, f_max_);
}

void ug_filter_sv::UpdateCutoff() {
    const float x = pitch_[BufferOffset()];
    const float f = freq_scale_ == 1 ? CutoffCoefficient<true>(x) : CutoffCoefficient<false>(x);
    f_ = std::min(std::max(f, 0.00001f), f_max_);
}

void ug_filter_sv::ChooseRoutine() {
    const bool pitch_runs = plug(pn_pitch)->state == ST_RUN;
    const bool khz = freq_scale_ == 1;
    if (plug(pn_resonance)->state == ST_RUN) {
        SetProcess(khz ? &ug_filter_sv::General<true, true> : &ug_filter_sv::General<true, false>);
    } else if (low_pass_only_) {
        if (!pitch_runs) {
            SetProcess(&ug_filter_sv::LowPassOnly<false, false>);
        } else {
            SetProcess(khz ? &ug_filter_sv::LowPassOnly<true, true>
                           : &ug_filter_sv::LowPassOnly<true, false>);
        }
    } else if (high_pass_only_ && !pitch_runs) {
        SetProcess(&ug_filter_sv::HighPassOnly);
    } else if (!pitch_runs) {
        SetProcess(&ug_filter_sv::General<false, false>);
    } else {
        SetProcess(khz ? &ug_filter_sv::General<true, true> : &ug_filter_sv::General<true, false>);
    }
}

template <bool kPerSample, bool kKhz>
void ug_filter_sv::General(int offset, int count) {
    const float* in = signal_ + offset;
    const float* pitch = pitch_ + offset;
    const float* res = resonance_ + offset;
    float* lp = lp_out_ + offset;
    float* hp = hp_out_ + offset;
    float* bp = bp_out_ + offset;
    float* br = br_out_ + offset;
    float l = l_, b = b_, f = f_, q = q_;
    for (int i = 0; i < count; ++i) {
        if constexpr (kPerSample) {
            q = Damping(res[i]);
            f = std::min(CutoffCoefficient<kKhz>(pitch[i]), Limit(res[i]));
        }
        l += f * b;
        const float h = in[i] - q * b - l;
        b += f * h;
        lp[i] = l;
        hp[i] = h;
        bp[i] = b;
        br[i] = h + l;
    }
    // Flushed once per slice rather than per sample: the flush would lengthen the loop's
    // dependency chain, and a state decaying towards zero cannot stay in the slow denormal
    // range for longer than one slice.
    l_ = FlushDenormal(l);
    b_ = FlushDenormal(b);
}

template <bool kPitchRuns, bool kKhz>
void ug_filter_sv::LowPassOnly(int offset, int count) {
    const float* in = signal_ + offset;
    const float* pitch = pitch_ + offset;
    float* lp = lp_out_ + offset;
    float l = l_, b = b_, f = f_;
    const float q = q_, f_max = f_max_;
    for (int i = 0; i < count; ++i) {
        if constexpr (kPitchRuns) f = std::min(CutoffCoefficient<kKhz>(pitch[i]), f_max);
        l += f * b;
        const float h = in[i] - q * b - l;
        b += f * h;
        lp[i] = l;
    }
    // Flushed once per slice rather than per sample: the flush would lengthen the loop's
    // dependency chain, and a state decaying towards zero cannot stay in the slow denormal
    // range for longer than one slice.
    l_ = FlushDenormal(l);
    b_ = FlushDenormal(b);
}

void ug_filter_sv::HighPassOnly(int offset, int count) {
    const float* in = signal_ + offset;
    float* hp = hp_out_ + offset;
    float l = l_, b = b_;
    const float f = f_, q = q_;
    for (int i = 0; i < count; ++i) {
        l += f * b;
        const float h = in[i] - q * b - l;
        b += f * h;
        hp[i] = h;
    }
    // Flushed once per slice rather than per sample: the flush would lengthen the loop's
    // dependency chain, and a state decaying towards zero cannot stay in the slow denormal
    // range for longer than one slice.
    l_ = FlushDenormal(l);
    b_ = FlushDenormal(b);
}

// --- filters side by side ---------------------------------------------------------------------

bool ug_filter_sv::CanShareSlice(int n) const {
    const ProcessFn fn = GetProcess();
    const bool fixed = fn == static_cast<ProcessFn>(&ug_filter_sv::LowPassOnly<false, false>) ||
                       fn == static_cast<ProcessFn>(&ug_filter_sv::HighPassOnly) ||
                       fn == static_cast<ProcessFn>(&ug_filter_sv::General<false, false>);
    return fixed && inputs_ahead_ && position == engine->now &&
           (events.empty() || static_cast<int32_t>(events.front().time - position) >= n);
}

void ug_filter_sv::ProcessSlice(int n) {
#if MD_SSE_LANES
    if (lane_done_) {
        lane_done_ = false;
        if (lane_time_ == engine->now && position == engine->now) {
            // Every source had its turn before the filter that ran this slice, so nothing can
            // have arrived for it since.
            assert(events.empty() || static_cast<int32_t>(events.front().time - position) >= n);
            position += static_cast<uint32_t>(n);
            return;
        }
    }
    // Events at the slice's first sample (a cutoff that steps at a block start) are handled
    // before the slice, as the slice would handle them, so the slice can still be shared.
    if (position == engine->now && !events.empty()) HandleDueEvents();
    if (n >= 4 && CanShareSlice(n)) {
        // Partners: filters of the same sort order (so none feeds another) with the same
        // loop, further on in the list.
        ug_filter_sv* lanes[kMaxLanes];
        int count = 0;
        lanes[count++] = this;
        int looked = 0;
        for (EventProcessor* p = next;
             p && p->sort_order == sort_order && count < kMaxLanes && looked < kMaxLook;
             p = p->next, ++looked) {
            auto* unit = static_cast<ug_base*>(p);
            if (unit->GetProcess() != GetProcess()) continue;  // also tells the class
            auto* other = static_cast<ug_filter_sv*>(unit);
            if (other->position == engine->now && !other->events.empty()) {
                other->HandleDueEvents();  // may change its loop
            }
            if (other->GetProcess() == GetProcess() && other->CanShareSlice(n)) {
                lanes[count++] = other;
            }
        }
        if (count >= 4) {
            RunSharedSlice(lanes, count - count % 4, n);
            return;
        }
    }
#endif
    ug_base::ProcessSlice(n);
}

#if MD_SSE_LANES

void ug_filter_sv::RunSharedSlice(ug_filter_sv* const* lanes, int count, int n) {
    const int offset = static_cast<int>(engine->now - engine->sub_block_start);
    const auto run = [&](auto taps) {
        constexpr Taps kTaps = decltype(taps)::value;
        int k = 0;
        for (; k + 8 <= count; k += 8) RunLanes<kTaps, 2>(lanes + k, offset, n);
        if (k < count) RunLanes<kTaps, 1>(lanes + k, offset, n);
    };
    const ProcessFn fn = GetProcess();
    if (fn == static_cast<ProcessFn>(&ug_filter_sv::LowPassOnly<false, false>)) {
        run(std::integral_constant<Taps, Taps::kLowPass>{});
    } else if (fn == static_cast<ProcessFn>(&ug_filter_sv::HighPassOnly)) {
        run(std::integral_constant<Taps, Taps::kHighPass>{});
    } else {
        run(std::integral_constant<Taps, Taps::kAll>{});
    }
    for (int k = 1; k < count; ++k) {
        lanes[k]->lane_done_ = true;
        lanes[k]->lane_time_ = engine->now;
    }
    position += static_cast<uint32_t>(n);
}

// The loops of LowPassOnly, HighPassOnly and General with fixed coefficients, for 4 x kGroups
// filters at once: lane k of vector group g is filter 4g + k. Interleaving the groups lets
// the processor work on one group while the other waits for its previous sample.
template <ug_filter_sv::Taps kTaps, int kGroups>
void ug_filter_sv::RunLanes(ug_filter_sv* const* lanes, int offset, int count) {
    constexpr int kLanes = 4 * kGroups;
    const auto gather = [lanes](int g, float ug_filter_sv::*field) {
        ug_filter_sv* const* u = lanes + 4 * g;
        return _mm_setr_ps(u[0]->*field, u[1]->*field, u[2]->*field, u[3]->*field);
    };
    // Four vectors of one sample of four filters each, turned into four samples per filter.
    const auto store = [lanes](int g, __m128* v, float* ug_filter_sv::*buffer, int at) {
        _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
        for (int k = 0; k < 4; ++k) _mm_storeu_ps(lanes[4 * g + k]->*buffer + at, v[k]);
    };
    __m128 l[kGroups], b[kGroups], f[kGroups], q[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        l[g] = gather(g, &ug_filter_sv::l_);
        b[g] = gather(g, &ug_filter_sv::b_);
        f[g] = gather(g, &ug_filter_sv::f_);
        q[g] = gather(g, &ug_filter_sv::q_);
    }
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const int at = offset + i;
        __m128 x[kGroups][4];
        for (int g = 0; g < kGroups; ++g) {
            for (int k = 0; k < 4; ++k) x[g][k] = _mm_loadu_ps(lanes[4 * g + k]->signal_ + at);
            _MM_TRANSPOSE4_PS(x[g][0], x[g][1], x[g][2], x[g][3]);
        }
        __m128 lp[kGroups][4], hp[kGroups][4], bp[kGroups][4], br[kGroups][4];
        for (int j = 0; j < 4; ++j) {
            for (int g = 0; g < kGroups; ++g) {
                l[g] = _mm_add_ps(l[g], _mm_mul_ps(f[g], b[g]));
                const __m128 h = _mm_sub_ps(_mm_sub_ps(x[g][j], _mm_mul_ps(q[g], b[g])), l[g]);
                b[g] = _mm_add_ps(b[g], _mm_mul_ps(f[g], h));
                lp[g][j] = l[g];
                hp[g][j] = h;
                bp[g][j] = b[g];
                br[g][j] = _mm_add_ps(h, l[g]);
            }
        }
        for (int g = 0; g < kGroups; ++g) {
            if constexpr (kTaps != Taps::kHighPass) store(g, lp[g], &ug_filter_sv::lp_out_, at);
            if constexpr (kTaps != Taps::kLowPass) store(g, hp[g], &ug_filter_sv::hp_out_, at);
            if constexpr (kTaps == Taps::kAll) {
                store(g, bp[g], &ug_filter_sv::bp_out_, at);
                store(g, br[g], &ug_filter_sv::br_out_, at);
            }
        }
    }
    alignas(16) float ls[kLanes];
    alignas(16) float bs[kLanes];
    for (int g = 0; g < kGroups; ++g) {
        _mm_store_ps(ls + 4 * g, l[g]);
        _mm_store_ps(bs + 4 * g, b[g]);
    }
    // The samples short of a whole vector, filter by filter, then the flush once per slice
    // as the plain loops do it.
    for (int k = 0; k < kLanes; ++k) {
        ug_filter_sv& u = *lanes[k];
        float lv = ls[k], bv = bs[k];
        const float fv = u.f_, qv = u.q_;
        for (int t = offset + i; t < offset + count; ++t) {
            lv += fv * bv;
            const float h = u.signal_[t] - qv * bv - lv;
            bv += fv * h;
            if constexpr (kTaps != Taps::kHighPass) u.lp_out_[t] = lv;
            if constexpr (kTaps != Taps::kLowPass) u.hp_out_[t] = h;
            if constexpr (kTaps == Taps::kAll) {
                u.bp_out_[t] = bv;
                u.br_out_[t] = h + lv;
            }
        }
        u.l_ = FlushDenormal(lv);
        u.b_ = FlushDenormal(bv);
    }
}

#else

void ug_filter_sv::RunSharedSlice(ug_filter_sv* const*, int, int) {}

#endif

void ug_filter_sv::ClearNonFinite() {
    if (!std::isfinite(l_)) l_ = 0.0f;
    if (!std::isfinite(b_)) b_ = 0.0f;
}

bool ug_filter_sv::AtRest(float x) const {
    return std::fabs(l_ - x) + std::fabs(b_) < 1e-6f;
}

void ug_filter_sv::RestAt(float x) {
    l_ = x;
    b_ = 0.0f;
    rest_values_[0] = x;     // Low Pass
    rest_values_[1] = 0.0f;  // Hi Pass
    rest_values_[2] = 0.0f;  // Band Pass
    rest_values_[3] = x;     // Band Reject passes DC, as the running loop gives h + l = x
}

}  // namespace md
