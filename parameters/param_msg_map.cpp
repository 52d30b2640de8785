/*
 * Presents one aspect of a target parameter as a parameter of its own, passing reads and writes
 * through to the target according to the aspect number. The adapter listens to its target. A
 * notification whose code equals the aspect is sent on as kValueChanged. kDestroyed clears the
 * target pointer, after which the calls that reach the target return empty or do nothing. For the
 * MIDI controller aspect it also owns a list variable kept equal to the target's controller in
 * both directions.
 */
#include "parameters/param_msg_map.h"

#include <algorithm>
#include <limits>

#include "document/it_enum_list.h"
#include "document/midi_lists.h"

namespace md {

namespace {

// Clamps before narrowing so an out-of-range controller number saturates instead of wrapping; for
// example 40000 becomes 32767.
int16_t ToInt16(int v) {
    return static_cast<int16_t>(std::clamp<int>(v, std::numeric_limits<int16_t>::min(),
                                                std::numeric_limits<int16_t>::max()));
}

}  // namespace

ParamMsgMap::ParamMsgMap(generic_parameter& target, int aspect)
    : target_(&target), aspect_(aspect) {
    if (aspect_ == param_aspect::kMidiController) {
        // The private has_features base is the variable's owner; OnFeatureChanged below picks out
        // this variable's changes.
        has_features& owner = *this;
        controller_ =
            std::make_unique<ControllerVariable>(owner, ToInt16(target.GetMidiController()),
                                                 MetaData_enum{std::string(kMidiControllerList)});
    }
    target_->AddListener(this);
}

ParamMsgMap::~ParamMsgMap() {
    // Skipped once kDestroyed has cleared target_, since there is nothing left to unregister from.
    if (target_ != nullptr) target_->RemoveListener(this);
}

void ParamMsgMap::OnNotify(Notifier& sender, int code, int /*argument*/) {
    // Only the target's own notifications count; the cast yields the address of its Notifier base,
    // which is what `sender` refers to.
    if (target_ == nullptr || &sender != static_cast<Notifier*>(target_)) return;
    if (code == param_notify::kDestroyed) {
        target_ = nullptr;
        return;
    }
    // Aspects equal their change codes, so an adapter for kMidiNrpn (33) reacts only to code 33.
    if (code != aspect_) return;
    // The list variable is updated before listeners hear kValueChanged, so they read the new
    // controller.
    if (controller_) controller_->set(ToInt16(target_->GetMidiController()));
    Notify(param_notify::kValueChanged, param_notify::kByUser);
}

void ParamMsgMap::OnFeatureChanged(generic_feature& which) {
    // Changes of any other feature are ignored, and so is everything after the target is
    // destroyed.
    if (target_ != nullptr && &which == controller_.get()) {
        target_->SetMidiController(controller_->get());
    }
}

DataType ParamMsgMap::GetDataType() const {
    // Controller and NRPN are edited as lists, taken from the controller list or the range in
    // GetMetaText.
    return aspect_ == param_aspect::kMidiController || aspect_ == param_aspect::kMidiNrpn ? PT_ENUM
                                                                                          : PT_TEXT;
}

std::string ParamMsgMap::GetValueText() const {
    if (target_ == nullptr) return {};
    switch (aspect_) {
        case param_aspect::kName:
            return target_->GetName();
        case param_aspect::kDisplayText:
            return target_->GetDisplayText();
        case param_aspect::kMidiController:
            return std::to_string(target_->GetMidiController());
        case param_aspect::kMidiNrpn:
            return std::to_string(target_->GetMidiNrpn());
        default:
            return {};
    }
}

void ParamMsgMap::SetValueText(std::string_view text) {
    if (target_ == nullptr) return;
    switch (aspect_) {
        case param_aspect::kName:
            target_->SetName(text);
            return;
        case param_aspect::kMidiController:
            target_->SetMidiController(ReadDecimalPrefix(text));
            return;
        case param_aspect::kMidiNrpn:
            target_->SetMidiNrpn(ReadDecimalPrefix(text));
            return;
        default:
            return;
    }
}

bool ParamMsgMap::IsValueEditable() const {
    switch (aspect_) {
        case param_aspect::kName:
            return target_ != nullptr && target_->IsNameEditable();
        case param_aspect::kMidiController:
        case param_aspect::kMidiNrpn:
            // These stay editable even without a target; SetValueText then does nothing.
            return true;
        default:
            return false;
    }
}

std::string ParamMsgMap::GetHint() const {
    switch (aspect_) {
        case param_aspect::kName:
            return "Parameter Name";
        case param_aspect::kDisplayText:
            return target_ != nullptr ? target_->GetHint() : std::string();
        case param_aspect::kMidiController:
            return "Controller";
        case param_aspect::kMidiNrpn:
            return "Non Registered Parameter Number";
        default:
            return {};
    }
}

std::string ParamMsgMap::GetMetaText() const {
    switch (aspect_) {
        case param_aspect::kMidiController:
            return std::string(kMidiControllerList);
        case param_aspect::kMidiNrpn:
            return "range 0,16383";
        default:
            return {};
    }
}

}  // namespace md
