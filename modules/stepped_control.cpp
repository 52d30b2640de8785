/*
 * Drives the control's single output through a step-mode ramped output: binding it or setting a
 * new target wakes Run, which puts the unit to sleep once the output reports nothing left to do.
 */
#include "modules/stepped_control.h"

namespace md {

void ug_stepped_control::BindOutput(int plug_index) {
    out_.Bind(plug(plug_index));
    SetProcess(&ug_stepped_control::Run);
}

void ug_stepped_control::StepTo(uint32_t time, float sample) {
    out_.SetTarget(time, sample);
    SetProcess(&ug_stepped_control::Run);
}

void ug_stepped_control::Run(int offset, int count) {
    if (!out_.Process(position, offset, count)) SetProcess(&ug_base::SleepProcess);
}

}  // namespace md
