/*
 * Implements the Clipper and the Comparator's setup. The Clipper picks its process routine from
 * which of its three inputs are running. With none running it computes one constant, fills the
 * output with it and announces the output as static. Otherwise it installs a Process instantiation
 * that reads per sample only the running inputs. Open and every plug state change redo that
 * choice.
 */
#include "modules/clipper.h"

#include <algorithm>
#include <array>

namespace md {

namespace {
using namespace plug_flag;
}  // namespace

// ---- Clipper ----------------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_clipper::CreateInstance() const {
    return std::make_unique<ug_clipper>();
}

void ug_clipper::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&signal_, DR_IN,  PT_AUDIO, "Signal In",  "0",  "",                 kAudioDefault));
    list.push_back(InterfaceObject::Make(&hi_,     DR_IN,  PT_AUDIO, "Hi Limit",   "5",  "",                 kAudioDefault, "Clips any input signal above this voltage"));
    list.push_back(InterfaceObject::Make(&lo_,     DR_IN,  PT_AUDIO, "Lo Limit",   "-2", "-100, 0, 0, -10",  kAudioDefault, "Clips any input signal below this voltage"));
    list.push_back(InterfaceObject::Make(&output_, DR_OUT, PT_AUDIO, "Signal Out"));
    // clang-format on
}

// Base Open runs first; Choose then sets the first routine and output state from the current plug
// states.
void ug_clipper::Open() {
    ug_base::Open();
    Choose(position);
}

// A change on any input redoes the whole choice, since all three states feed the table index.
void ug_clipper::OnPlugStateChange(uint32_t time, UConnection*, StreamState) {
    Choose(time);
}

void ug_clipper::Choose(uint32_t time) {
    const bool s = plug(pn_signal_in)->state == ST_RUN;
    const bool h = plug(pn_hi_limit)->state == ST_RUN;
    const bool l = plug(pn_lo_limit)->state == ST_RUN;
    UPlug* out = plug(pn_signal_out);
    if (!s && !h && !l) {
        // With every input static, their values at the current offset hold for all samples, so
        // Clip runs once.
        const int i = BufferOffset();
        constant_ = Clip(signal_[i], hi_[i], lo_[i]);
        SetProcess(&ug_clipper::ProcessConstant);
        ResetStaticCount();
        out->TransmitState(time, ST_STATIC);
        return;
    }
    using Loop = void (ug_clipper::*)(int, int);
    static constexpr std::array<Loop, 8> kLoops = {
        nullptr,
        &ug_clipper::Process<true, false, false>,
        &ug_clipper::Process<false, true, false>,
        &ug_clipper::Process<true, true, false>,
        &ug_clipper::Process<false, false, true>,
        &ug_clipper::Process<true, false, true>,
        &ug_clipper::Process<false, true, true>,
        &ug_clipper::Process<true, true, true>,
    };
    // Bit 0 is Signal In, bit 1 Hi Limit and bit 2 Lo Limit. Signal and Lo running give 1 | 4 = 5,
    // which selects Process<true, false, true>. Entry 0 is never chosen, because the all-static
    // case returned above.
    SetProcess(kLoops[(s ? 1 : 0) | (h ? 2 : 0) | (l ? 4 : 0)]);
    out->TransmitState(time, ST_RUN);
}

void ug_clipper::ProcessConstant(int offset, int count) {
    std::fill_n(output_ + offset, count, constant_);
    CountStaticSamples(count);
}

template <bool kSignal, bool kHi, bool kLo>
void ug_clipper::Process(int offset, int count) {
    const float* x = signal_ + offset;
    const float* hi = hi_ + offset;
    const float* lo = lo_ + offset;
    // Inputs whose template flag is false use these first values for every sample.
    const float x0 = x[0], hi0 = hi[0], lo0 = lo[0];  // a static input's value
    float* out = output_ + offset;
    for (int i = 0; i < count; ++i) {
        out[i] = Clip(kSignal ? x[i] : x0, kHi ? hi[i] : hi0, kLo ? lo[i] : lo0);
    }
}

// ---- Comparator -------------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_comparator::CreateInstance() const {
    return std::make_unique<ug_comparator>();
}

void ug_comparator::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_1_, DR_IN,        PT_AUDIO,  "Input A",    "8",  "", kAudioDefault, "The 2 inputs are compared.  The output goes either high or low depending"));
    list.push_back(InterfaceObject::Make(&input_2_, DR_IN,        PT_AUDIO,  "Input B",    "8",  "", kAudioDefault));
    list.push_back(InterfaceObject::Make(&output_,  DR_OUT,       PT_AUDIO,  "Output",     "0"));
    list.push_back(InterfaceObject::Make(nullptr,   DR_PARAMETER, PT_DOUBLE, "Hi Out Val", "5",  "", 0, "", &hi_out_));
    list.push_back(InterfaceObject::Make(nullptr,   DR_PARAMETER, PT_DOUBLE, "Lo Out Val", "-5", "", 0, "", &lo_out_));
    // clang-format on
}

void ug_comparator::ReadSettings() {
    // The volt parameters are scaled by 0.1: the defaults 5 and -5 become 0.5 and -0.5. A null
    // pointer leaves the earlier value.
    if (hi_out_) hi_value_ = static_cast<float>(*hi_out_ * 0.1);
    if (lo_out_) lo_value_ = static_cast<float>(*lo_out_ * 0.1);
}

}  // namespace md
