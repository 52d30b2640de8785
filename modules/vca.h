// "VCA" (ug_vca): Output = Signal x gain(Volume), the gain following the chosen response
// curve (Exponential, Linear, Decibel or the old Decibel law; 10 V is unity in each).
//
// A static Volume gives one gain from the curve's formula; a streaming Volume is converted
// per sample through the curve's shared table. A static zero Signal, or a static Volume at or
// below 0 V (exactly 0 V for Linear), makes the output static silence, and the module sleeps.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_base.h"
#include "modules/gain_curves.h"

namespace md {

class ug_vca : public ug_base {
public:
    enum { pn_signal, pn_volume, pn_output, pn_response_curve };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Takes the curve tables, then picks the process for the inputs' present states.
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    void Choose(uint32_t time);
    template <int kCurve>
    void ChooseVolumeLoop(bool signal_streams);

    void ProcessConstant(int offset, int count);  // constant_, then sleep
    void ProcessSignal(int offset, int count);    // streaming Signal x static gain
    template <int kCurve, bool kSignalStreams>
    void ProcessVolume(int offset, int count);  // streaming Volume

    float* signal_ = nullptr;
    float* volume_ = nullptr;
    float* output_ = nullptr;
    int16_t response_curve_ = kCurveExponential;

    const ULookup* tables_[4] = {};   // by curve; none for Linear
    const ULookup* table_ = nullptr;  // the present curve's
    float gain_ = 0.0f;               // static Volume's gain
    float constant_ = 0.0f;           // static output
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kVcaDescriptions[] = {
    {"VCA", ModuleCategory::kLevelAndMixing, ModuleSide::kAudio,
     "An amplifier whose gain follows a control voltage: \"Signal\" leaves at \"Output\" scaled by "
     "\"Volume\", 10 V being unity gain. \"Response Curve\" chooses how volts become gain "
     "(exponential, linear or in decibels), which suits envelopes and faders differently. At 0 V "
     "it is silent and costs nothing."},
};

}  // namespace md
