// "Level Adj" and "Ring Modulator" (ug_multiplier): Output = Input 1 x Input 2 in sample
// units (5 V x 2 V gives 1 V).
//
// The output streams when either input does; a static zero on either input makes it static
// silence. A static operand is read once per call, not per sample.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class ug_multiplier : public ug_base {
public:
    enum { pn_input_1, pn_input_2, pn_output };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    void Choose(uint32_t time);

    void ProcessConstant(int offset, int count);
    void ProcessBoth(int offset, int count);    // both inputs stream
    void ProcessFirst(int offset, int count);   // Input 1 streams, Input 2 static
    void ProcessSecond(int offset, int count);  // Input 1 static, Input 2 streams

    float* input_1_ = nullptr;
    float* input_2_ = nullptr;
    float* output_ = nullptr;
    float constant_ = 0.0f;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kMultiplierDescriptions[] = {
    {"Level Adj", ModuleCategory::kLevelAndMixing, ModuleSide::kAudio,
     "Multiplies two signals, for setting a level by a control voltage: 5 V times 2 V gives 1 V, "
     "and 10 V on one input leaves the other as it is."},
    {"Ring Modulator", ModuleCategory::kLevelAndMixing, ModuleSide::kAudio,
     "Multiplies two audio signals: the sum and difference frequencies of their partials give the "
     "metallic, bell-like sound of ring modulation. The same multiplier as \"Level Adj\" (5 V "
     "times 2 V gives 1 V)."},
};

}  // namespace md
