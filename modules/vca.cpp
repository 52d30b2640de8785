/*
 * Multiplies Signal by a gain from Volume and picks one of three processes for the inputs' states.
 * Choose runs at Open and on every plug change. A static zero gives a constant silent output. A
 * static Volume gives one gain used on a streaming Signal, or a constant product when both are
 * static. A streaming Volume runs a per-sample loop fixed at compile time for the curve and for
 * whether Signal streams, reading gain through table_, which Choose sets from the tables Open
 * fills.
 */
#include "modules/vca.h"

#include <algorithm>

namespace md {

std::unique_ptr<ug_base> ug_vca::CreateInstance() const {
    return std::make_unique<ug_vca>();
}

void ug_vca::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&signal_,          DR_IN,  PT_AUDIO, "Signal",         "0", "", kNoAudioDefault, "The 2 inputs are Multiplied (Ring Modulated). Then 'normalised' eg 5V multiplied by 2 V = 1V, (5 * 2 ) / 10 "));
    list.push_back(InterfaceObject::Make(&volume_,          DR_IN,  PT_AUDIO, "Volume",         "8", "", kAudioDefault));
    list.push_back(InterfaceObject::Make(&output_,          DR_OUT, PT_AUDIO, "Output",         "0"));
    list.push_back(InterfaceObject::Make(&response_curve_,  DR_IN,  PT_ENUM,  "Response Curve", "1", "Exponential=1,Linear,Decibel,Decibel (old)=0", 0, "In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)"));
    // clang-format on
}

void ug_vca::Open() {
    ug_base::Open();
    // One table per curve index from kCurveDecibelOld to kCurveDecibel, filled once so Choose only
    // has to pick.
    for (int curve = kCurveDecibelOld; curve <= kCurveDecibel; ++curve) {
        tables_[curve] = VcaCurveTable(curve);
    }
    Choose(position);
}

void ug_vca::OnPlugStateChange(uint32_t time, UConnection*, StreamState) {
    // Any change re-chooses, including a new Response Curve, since table_, gain_ and the process
    // all depend on it.
    Choose(time);
}

void ug_vca::Choose(uint32_t time) {
    const int index = BufferOffset();
    const bool signal_streams = plug(pn_signal)->state == ST_RUN;
    const bool volume_streams = plug(pn_volume)->state == ST_RUN;
    // The stored curve goes through ValidVcaCurve before it indexes tables_.
    const int curve = ValidVcaCurve(response_curve_);
    table_ = tables_[curve];
    const float s = signal_[index];
    const float v = volume_[index];
    // For Linear only exactly 0 V is silent; the other curves also treat negative Volume as
    // silent.
    const bool volume_silent = curve == kCurveLinear ? v == 0.0f : v <= 0.0f;
    UPlug* out = plug(pn_output);

    // Either static zero wins even when the other input streams, so the output goes static and the
    // streaming input is not read.
    if ((!signal_streams && s == 0.0f) || (!volume_streams && volume_silent)) {
        constant_ = 0.0f;
        SetProcess(&ug_vca::ProcessConstant);
        // ProcessConstant counts static samples against the count reset here.
        ResetStaticCount();
        out->TransmitState(time, ST_STATIC);
        return;
    }
    if (!volume_streams) {
        gain_ = VcaCurveGain(curve, v);
        if (signal_streams) {
            SetProcess(&ug_vca::ProcessSignal);
            out->TransmitState(time, ST_RUN);
        } else {
            // Both inputs static: the product is worked out once and repeated.
            constant_ = s * gain_;
            SetProcess(&ug_vca::ProcessConstant);
            ResetStaticCount();
            out->TransmitState(time, ST_STATIC);
        }
        return;
    }
    // Turns the runtime curve into a template argument so the per-sample loop has no branch on the
    // curve; any other value takes the Exponential loop.
    switch (curve) {
        case kCurveDecibelOld:
            ChooseVolumeLoop<kCurveDecibelOld>(signal_streams);
            break;
        case kCurveLinear:
            ChooseVolumeLoop<kCurveLinear>(signal_streams);
            break;
        case kCurveDecibel:
            ChooseVolumeLoop<kCurveDecibel>(signal_streams);
            break;
        default:
            ChooseVolumeLoop<kCurveExponential>(signal_streams);
            break;
    }
    // With a streaming Volume the output always streams.
    out->TransmitState(time, ST_RUN);
}

template <int kCurve>
void ug_vca::ChooseVolumeLoop(bool signal_streams) {
    if (signal_streams) {
        SetProcess(&ug_vca::ProcessVolume<kCurve, true>);
    } else {
        SetProcess(&ug_vca::ProcessVolume<kCurve, false>);
    }
}

void ug_vca::ProcessConstant(int offset, int count) {
    std::fill_n(output_ + offset, count, constant_);
    CountStaticSamples(count);
}

void ug_vca::ProcessSignal(int offset, int count) {
    const float* s = signal_ + offset;
    float* out = output_ + offset;
    const float g = gain_;
    // No static counting here, because the output streams whenever this runs.
    for (int i = 0; i < count; ++i) out[i] = s[i] * g;
}

template <int kCurve, bool kSignalStreams>
void ug_vca::ProcessVolume(int offset, int count) {
    const float* s = signal_ + offset;
    const float* v = volume_ + offset;
    float* out = output_ + offset;
    const ULookup* table = table_;
    const float s_static = s[0];  // a static Signal holds its value in every sample
    for (int i = 0; i < count; ++i) {
        // The gain comes per sample through the curve's table rather than the curve's formula.
        const float g = VcaStreamGain<kCurve>(table, v[i]);
        if constexpr (kSignalStreams) {
            out[i] = s[i] * g;
        } else {
            out[i] = s_static * g;
        }
    }
}

}  // namespace md
