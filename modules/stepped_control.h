// ug_stepped_control: a control whose value leaves on one audio output as a constant that
// steps to each new value at the value's time (sliders, buttons, switches, controller
// inputs). The output reports ST_STATIC at each step, fills one sub-block of the constant and
// then lets the unit sleep until the next change.
//
// Threads: BindOutput at Open (setup); StepTo and the process function on the audio thread.
#pragma once

#include <cstdint>

#include "engine/ramped_output.h"
#include "modules/control.h"

namespace md {

class ug_stepped_control : public ug_control {
protected:
    // Setup, before the base Open puts the first value out: the output plug.
    void BindOutput(int plug_index);
    // The output becomes `sample` (1.0 = 10 V) from `time` on.
    void StepTo(uint32_t time, float sample);

private:
    void Run(int offset, int count);

    RampedOutput out_{RampedOutput::kStep, 0};
};

}  // namespace md
