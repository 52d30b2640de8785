// "1 KHz Tone" (ug_test_tone): a 1 kHz sine at the normal audio level (+-5 V), for checking
// a signal path. It runs from Open on and never sleeps.
//
// ListInterface and Open are setup; the rest runs on the audio thread.
#pragma once

#include <memory>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class ug_test_tone : public ug_base {
public:
    enum { pn_signal_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

private:
    void Process(int offset, int count);

    float* out_ = nullptr;
    float angle_ = 0.0f;  // radians
    float step_ = 0.0f;   // radians per sample
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kTestToneDescriptions[] = {
    {"1 KHz Tone", ModuleCategory::kSystem, ModuleSide::kAudio,
     "A steady 1 kHz sine at the normal level (5 V peak), for checking a signal path."},
};

}  // namespace md
