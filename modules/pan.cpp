/*
 * Implements two gain modules that share fade laws: ug_pan scales a mono input by a decibel volume
 * curve and spreads it over two outputs, and ug_cross_fade mixes two inputs by a position. For
 * each, Choose runs at Open and on every plug state change. Inputs that are not streaming have
 * their gains computed once, from the value at the current buffer offset, and the process routine
 * is picked from template instances specialised on which inputs stream. When nothing streams, or
 * ug_pan is held silent, ProcessConstant writes one value and the outputs are marked static;
 * otherwise they are marked running.
 */
#include "modules/pan.h"

#include <algorithm>

namespace md {

namespace {

// The names follow the order of the rows of ug_pan's loop table in Choose: Equal Intensity, Equal
// Power, Square Root.
constexpr const char* kFadeLawList = "Equal Intensity (0dB), Equal Power(+3dB), Sqr Root";
constexpr const char* kFadeLawHint = "Chooses different cross fade laws";

// Index into a loop table: which of Pan, Volume and Input stream.
int LoopIndex(bool pan, bool volume, bool input) {
    // Pan is bit 2, Volume bit 1 and Input bit 0. For example, a static Pan with a streaming
    // Volume and Input gives 3, the entry for Process<law, false, true, true>.
    return (pan ? 4 : 0) | (volume ? 2 : 0) | (input ? 1 : 0);
}

}  // namespace

// --- ug_pan --------------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_pan::CreateInstance() const {
    return std::make_unique<ug_pan>();
}

void ug_pan::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_,  DR_IN,  PT_AUDIO, "Input",     "0", "",          kNoAudioDefault, "Audio signal input"));
    list.push_back(InterfaceObject::Make(&pan_,    DR_IN,  PT_AUDIO, "Pan",       "0", "5,-5,5,-5", kAudioDefault,   "-5V = Left, +5V = Right"));
    list.push_back(InterfaceObject::Make(&left_,   DR_OUT, PT_AUDIO, "Left Out",  "5"));
    list.push_back(InterfaceObject::Make(&right_,  DR_OUT, PT_AUDIO, "Right Out", "5"));
    list.push_back(InterfaceObject::Make(&volume_, DR_IN,  PT_AUDIO, "Volume",    "8", "",          kAudioDefault,   "Controls the Volume of the input signal. 10 V = original volume, 0 V = silence"));
    list.push_back(InterfaceObject::Make(nullptr,  DR_PARAMETER, PT_ENUM, "Fade Law", "1", kFadeLawList, 0, kFadeLawHint, &fade_law_));
    // clang-format on
}

void ug_pan::Open() {
    ug_base::Open();
    // fade_ and volume_table_ must be ready before Choose, which reads both for static inputs.
    fade_.Open();
    volume_table_ = VcaCurveTable(kCurveDecibel);
    Choose(position);
}

void ug_pan::OnPlugStateChange(uint32_t time, UConnection*, StreamState) {
    Choose(time);
}

template <int kLaw>
constexpr std::array<ug_pan::Loop, 8> ug_pan::LoopsFor() {
    // The order follows LoopIndex's bits, so entry i streams exactly the inputs whose bits are set
    // in i.
    return {&ug_pan::Process<kLaw, false, false, false>, &ug_pan::Process<kLaw, false, false, true>,
            &ug_pan::Process<kLaw, false, true, false>,  &ug_pan::Process<kLaw, false, true, true>,
            &ug_pan::Process<kLaw, true, false, false>,  &ug_pan::Process<kLaw, true, false, true>,
            &ug_pan::Process<kLaw, true, true, false>,   &ug_pan::Process<kLaw, true, true, true>};
}

void ug_pan::Choose(uint32_t time) {
    // Built at compile time: one row per fade law and one column per LoopIndex value.
    static constexpr std::array<std::array<Loop, 8>, 3> kLoops = {
        LoopsFor<kFadeEqualIntensity>(), LoopsFor<kFadeEqualPower>(), LoopsFor<kFadeSquareRoot>()};

    const int index = BufferOffset();
    const bool input_streams = plug(pn_input)->state == ST_RUN;
    const bool pan_streams = plug(pn_pan)->state == ST_RUN;
    const bool volume_streams = plug(pn_volume)->state == ST_RUN;
    const int law = ValidFadeLaw(fade_law_);
    // A streaming Pan leaves these gains unused, since Process recomputes them per sample. The
    // mirrored positions x and 1 − x give opposite gains to the two sides.
    if (!pan_streams) {
        const float x = FadePosition(pan_[index]);
        left_gain_ = fade_.Gain(law, x);
        right_gain_ = fade_.Gain(law, 1.0f - x);
    }
    // Likewise, only a static Volume is converted to a gain here.
    if (!volume_streams) {
        volume_gain_ = VcaStreamGain<kCurveDecibel>(volume_table_, volume_[index]);
    }
    const float s = input_[index];
    // A static zero on either Input or Volume silences the output whatever else streams, so a
    // streaming Pan alone does not keep the output running.
    const bool silent = (!input_streams && s == 0.0f) || (!volume_streams && volume_gain_ == 0.0f);
    StreamState state = ST_RUN;
    if (silent || (!input_streams && !pan_streams && !volume_streams)) {
        // With everything static, each output is its side's gain × volume gain × input, held for
        // every sample.
        left_constant_ = silent ? 0.0f : left_gain_ * volume_gain_ * s;
        right_constant_ = silent ? 0.0f : right_gain_ * volume_gain_ * s;
        SetProcess(&ug_pan::ProcessConstant);
        // ProcessConstant then adds each block to this count through CountStaticSamples.
        ResetStaticCount();
        state = ST_STATIC;
    } else {
        // law picks the row and the stream states pick the column.
        SetProcess(kLoops[static_cast<size_t>(law)][static_cast<size_t>(
            LoopIndex(pan_streams, volume_streams, input_streams))]);
    }
    // Both outputs always carry the same state.
    plug(pn_left_out)->TransmitState(time, state);
    plug(pn_right_out)->TransmitState(time, state);
}

void ug_pan::ProcessConstant(int offset, int count) {
    std::fill_n(left_ + offset, count, left_constant_);
    std::fill_n(right_ + offset, count, right_constant_);
    CountStaticSamples(count);
}

template <int kLaw, bool kPanStreams, bool kVolumeStreams, bool kInputStreams>
void ug_pan::Process(int offset, int count) {
    const float* in = input_ + offset;
    const float* pan = pan_ + offset;
    const float* volume = volume_ + offset;
    float* left = left_ + offset;
    float* right = right_ + offset;
    // This is read once, before the loop; a streaming input replaces it per sample.
    const float in_static = in[0];  // a static input holds its value in every sample
    for (int i = 0; i < count; ++i) {
        float gl = left_gain_;
        float gr = right_gain_;
        if constexpr (kPanStreams) {
            const float x = FadePosition(pan[i]);
            gl = fade_.Gain<kLaw>(x);
            gr = fade_.Gain<kLaw>(1.0f - x);
        }
        float g = volume_gain_;
        if constexpr (kVolumeStreams) g = VcaStreamGain<kCurveDecibel>(volume_table_, volume[i]);
        float s = in_static;
        if constexpr (kInputStreams) s = in[i];
        // Volume is applied once per sample, before the pan gains, so each output is pan gain ×
        // volume gain × input.
        s *= g;
        left[i] = gl * s;
        right[i] = gr * s;
    }
}

// --- ug_cross_fade -------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_cross_fade::CreateInstance() const {
    return std::make_unique<ug_cross_fade>();
}

void ug_cross_fade::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_a_, DR_IN,  PT_AUDIO, "Input A",    "0", "",          kNoAudioDefault));
    list.push_back(InterfaceObject::Make(&input_b_, DR_IN,  PT_AUDIO, "Input B",    "0", "",          kNoAudioDefault));
    list.push_back(InterfaceObject::Make(&mix_,     DR_IN,  PT_AUDIO, "Mix",        "0", "5,-5,5,-5", kAudioDefault, "Varies the mix from +5V - Input A, to -5V - Input B"));
    list.push_back(InterfaceObject::Make(&out_,     DR_OUT, PT_AUDIO, "Signal Out", "5"));
    list.push_back(InterfaceObject::Make(nullptr,   DR_PARAMETER, PT_ENUM, "Fade Law", "1", kFadeLawList, 0, kFadeLawHint, &fade_law_));
    // clang-format on
}

void ug_cross_fade::Open() {
    ug_base::Open();
    fade_.Open();
    Choose(position);
}

void ug_cross_fade::OnPlugStateChange(uint32_t time, UConnection*, StreamState) {
    Choose(time);
}

void ug_cross_fade::Choose(uint32_t time) {
    const int index = BufferOffset();
    const bool a_streams = plug(pn_input_a)->state == ST_RUN;
    const bool b_streams = plug(pn_input_b)->state == ST_RUN;
    const bool mix_streams = plug(pn_mix)->state == ST_RUN;
    const int law = ValidFadeLaw(fade_law_);
    if (!mix_streams) {
        const float x = FadePosition(mix_[index]);
        // Input A takes the mirrored position 1 − x and Input B takes x, so the two gains move in
        // opposite directions.
        gain_a_ = fade_.Gain(law, 1.0f - x);
        gain_b_ = fade_.Gain(law, x);
    }
    UPlug* out = plug(pn_signal_out);
    // Unlike ug_pan there is no silence shortcut: any streaming input or Mix keeps the output
    // running, even if the other values are zero.
    if (!a_streams && !b_streams && !mix_streams) {
        constant_ = gain_a_ * input_a_[index] + gain_b_ * input_b_[index];
        SetProcess(&ug_cross_fade::ProcessConstant);
        ResetStaticCount();
        out->TransmitState(time, ST_STATIC);
        return;
    }
    // Any law value other than the two named here falls to Equal Power.
    switch (law) {
        case kFadeEqualIntensity:
            ChooseLoop<kFadeEqualIntensity>(mix_streams);
            break;
        case kFadeSquareRoot:
            ChooseLoop<kFadeSquareRoot>(mix_streams);
            break;
        default:
            ChooseLoop<kFadeEqualPower>(mix_streams);
            break;
    }
    out->TransmitState(time, ST_RUN);
}

template <int kLaw>
void ug_cross_fade::ChooseLoop(bool mix_streams) {
    // There are only two instances per law, because inputs A and B are always read per sample from
    // their buffers.
    if (mix_streams) {
        SetProcess(&ug_cross_fade::Process<kLaw, true>);
    } else {
        SetProcess(&ug_cross_fade::Process<kLaw, false>);
    }
}

void ug_cross_fade::ProcessConstant(int offset, int count) {
    std::fill_n(out_ + offset, count, constant_);
    CountStaticSamples(count);
}

template <int kLaw, bool kMixStreams>
void ug_cross_fade::Process(int offset, int count) {
    const float* a = input_a_ + offset;
    const float* b = input_b_ + offset;
    const float* mix = mix_ + offset;
    float* out = out_ + offset;
    for (int i = 0; i < count; ++i) {
        float ga = gain_a_;
        float gb = gain_b_;
        if constexpr (kMixStreams) {
            const float x = FadePosition(mix[i]);
            ga = fade_.Gain<kLaw>(1.0f - x);
            gb = fade_.Gain<kLaw>(x);
        }
        // A static input's buffer holds its value in every sample, so reading both inputs per
        // sample gives the right mix whether they stream or not.
        out[i] = ga * a[i] + gb * b[i];
    }
}

}  // namespace md
