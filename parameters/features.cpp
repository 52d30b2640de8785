/*
 * Links features to the controls that show them: each control is on at most one feature's list,
 * and Notify makes every listed control refresh. It also converts feature values to and from text
 * and instantiates the variable types the GUI side uses.
 */
#include "parameters/features.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "document/it_enum_list.h"
#include "parameters/generic_parameter.h"

namespace md {

generic_feature::~generic_feature() {
    // Leaves no control pointing at a feature that is going away.
    controls_.ForEach([](generic_control& c) { c.Detach(); });
}

void generic_feature::AttachControl(generic_control& c) {
    controls_.Add(&c);
}

void generic_feature::DetachControl(generic_control& c) {
    controls_.Remove(&c);
}

void generic_feature::Notify() {
    controls_.ForEach([](generic_control& c) { c.Refresh(); });
}

generic_control::~generic_control() {
    // The qualified call runs this class's Detach, not an override of a class whose part is
    // already destroyed.
    generic_control::Detach();
}

bool generic_control::Attach(generic_feature& f) {
    // Leaves any earlier feature first, so the control sits on one list only.
    Detach();
    feature_ = &f;
    f.AttachControl(*this);
    return true;
}

void generic_control::Detach() {
    if (feature_ == nullptr) return;
    generic_feature* f = feature_;
    // Cleared before the feature is told, so a Detach reached again from there returns at the null
    // check.
    feature_ = nullptr;
    f->DetachControl(*this);
}

// Written as "1" or "0", which the bool reader below turns back into true or false.
std::string FeatureText(bool v) {
    return v ? "1" : "0";
}
std::string FeatureText(int16_t v) {
    return std::to_string(v);
}
std::string FeatureText(int32_t v) {
    return std::to_string(v);
}
std::string FeatureText(float v) {
    return NumberText(v);
}
std::string FeatureText(const std::string& v) {
    return v;
}

void FeatureFromText(std::string_view text, bool& out) {
    out = ReadDecimalPrefix(text) != 0;
}
void FeatureFromText(std::string_view text, int16_t& out) {
    // Clamped to the int16 range, so "40000" gives 32767.
    out = static_cast<int16_t>(std::clamp<int32_t>(ReadDecimalPrefix(text),
                                                   std::numeric_limits<int16_t>::min(),
                                                   std::numeric_limits<int16_t>::max()));
}
void FeatureFromText(std::string_view text, int32_t& out) {
    out = ReadDecimalPrefix(text);
}
void FeatureFromText(std::string_view text, float& out) {
    // Copied because strtof needs a null-terminated string, which a string_view need not end with.
    out = std::strtof(std::string(text).c_str(), nullptr);
}
void FeatureFromText(std::string_view text, std::string& out) {
    out.assign(text);
}

// The instances the GUI side uses.
template class variable<bool, MetaData_none>;
template class variable<int16_t, MetaData_enum>;
template class variable<float, MetaData_float>;
template class variable<int32_t, MetaData_none>;
template class variable<std::string, MetaData_filename>;

}  // namespace md
