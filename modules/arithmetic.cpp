/*
 * Supplies each arithmetic module's factory and plug list; the per-sample math is each class's Op.
 * CreateInstance returns a new default-constructed object of the same class. ListInterface pushes
 * the two inputs and then the output, each bound to the member buffer it uses. The unary classes
 * here define only CreateInstance.
 */
#include "modules/arithmetic.h"

namespace md {

namespace {
using namespace plug_flag;
}  // namespace

std::unique_ptr<ug_base> ug_math_mult::CreateInstance() const {
    return std::make_unique<ug_math_mult>();
}

// Op multiplies by 10 so the result reads as volts: 0.5 (5 V) x 0.2 (2 V) x 10 = 1.0, or 10 V.
void ug_math_mult::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_1_, DR_IN,  PT_AUDIO, "Input 1", "8", "", kNoAudioDefault, "The 2 inputs are Multiplied"));
    list.push_back(InterfaceObject::Make(&input_2_, DR_IN,  PT_AUDIO, "Input 2", "8", "", kAudioDefault));
    list.push_back(InterfaceObject::Make(&output_,  DR_OUT, PT_AUDIO, "Output",  "0"));
    // clang-format on
}

std::unique_ptr<ug_base> ug_math_div::CreateInstance() const {
    return std::make_unique<ug_math_div>();
}

// Op scales by 0.1: 1.0 (10 V) / 0.2 (2 V) x 0.1 = 0.5, or 5 V; an Input 2 of zero gives an
// infinite or NaN output.
void ug_math_div::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_1_, DR_IN,  PT_AUDIO, "Input 1", "8", "", kNoAudioDefault, "Input 1 is Divided by Input 2"));
    list.push_back(InterfaceObject::Make(&input_2_, DR_IN,  PT_AUDIO, "Input 2", "8", "", kAudioDefault));
    list.push_back(InterfaceObject::Make(&output_,  DR_OUT, PT_AUDIO, "Output",  "0"));
    // clang-format on
}

std::unique_ptr<ug_base> ug_math_sub::CreateInstance() const {
    return std::make_unique<ug_math_sub>();
}

void ug_math_sub::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_1_, DR_IN,  PT_AUDIO, "Input 1", "8", "", kAudioDefault, "Input 2 is Subtracted from Input 1"));
    list.push_back(InterfaceObject::Make(&input_2_, DR_IN,  PT_AUDIO, "Input 2", "8", "", kAudioDefault));
    list.push_back(InterfaceObject::Make(&output_,  DR_OUT, PT_AUDIO, "Output",  "0"));
    // clang-format on
}

std::unique_ptr<ug_base> ug_quantiser::CreateInstance() const {
    return std::make_unique<ug_quantiser>();
}

// Op raises any step below 1e-9 to 1e-9, so a zero or negative Step Size never divides by zero.
void ug_quantiser::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&input_1_, DR_IN,  PT_AUDIO, "Signal In",  "0", "", kAudioDefault));
    list.push_back(InterfaceObject::Make(&input_2_, DR_IN,  PT_AUDIO, "Step Size",  "1", "", kAudioDefault, "Quantisation step size in Volts"));
    list.push_back(InterfaceObject::Make(&output_,  DR_OUT, PT_AUDIO, "Signal Out"));
    // clang-format on
}

std::unique_ptr<ug_base> ug_math_ceil::CreateInstance() const {
    return std::make_unique<ug_math_ceil>();
}

std::unique_ptr<ug_base> ug_math_floor::CreateInstance() const {
    return std::make_unique<ug_math_floor>();
}

std::unique_ptr<ug_base> ug_rectifier::CreateInstance() const {
    return std::make_unique<ug_rectifier>();
}

std::unique_ptr<ug_base> ug_inverter::CreateInstance() const {
    return std::make_unique<ug_inverter>();
}

}  // namespace md
