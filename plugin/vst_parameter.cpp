/*
 * Implements the host-parameter wrappers. A host value set without the document is held in the
 * cached value and two atomic flags, then reaches the engine through ApplyPending on the audio
 * thread and the document through ApplyToDocument under the document lock. param_info follows a
 * generic_parameter through listener notifications and reaches the engine through its panel
 * control's unit. param_info_new follows a patch parameter's control side through Refresh and
 * reaches the engine through the DSP-side parameter found by its message handle. Document-side
 * changes enter the cache through TakeDocumentValue and are reported to the host only under each
 * class's own conditions.
 */
#include "plugin/vst_parameter.h"

#include <algorithm>
#include <cmath>

#include "document/control.h"
#include "document/it_enum_list.h"
#include "engine/md_audio_master.h"
#include "parameters/dsp_patch_parameter.h"
#include "parameters/generic_parameter.h"
#include "parameters/patch_parameter.h"
#include "plugin/md_vst.h"

namespace md {

// Nothing reaches the host before Attach has set the effect.
void vst_parameter::ReportToHost(float value) const {
    if (effect_) effect_->ReportAutomation(index_, value);
}

void vst_parameter::SetValueFromEngine(float value) {
    // Pending before the value: TakeDocumentValue either sees the flag or finds the cached
    // value changed under it, and leaves the host's value in place.
    document_pending_.store(true);
    set_cached(value);
    MarkEnginePending();
}

bool vst_parameter::TakeDocumentValue(float value) {
    // Reading the old value before checking the flag lets the compare-exchange catch a host value
    // stored between the two.
    float old = cached_.load();
    if (document_pending_.load()) return false;
    return cached_.compare_exchange_strong(old, value);
}

void vst_parameter::MarkEnginePending() {
    // Release pairs with the exchange in ApplyPending, so the audio thread sees the cached value
    // stored before this flag.
    engine_pending_.store(true, std::memory_order_release);
    if (effect_) effect_->HostValuesWaiting();
}

void vst_parameter::ApplyPending() {
    // The flag is cleared before applying, so a value set during ApplyToEngine sets it again for
    // the next call; only the latest cached value is applied.
    if (engine_pending_.exchange(false, std::memory_order_acq_rel)) ApplyToEngine(GetValue());
}

void vst_parameter::ApplyToDocument() {
    // SetValue is the subclass's, which writes the document with host_setting_ true so the
    // resulting change is not reported back.
    if (document_pending_.exchange(false, std::memory_order_acq_rel)) SetValue(GetValue());
}

// --- param_info --------------------------------------------------------------------------

param_info::param_info(generic_parameter& wrapped)
    : wrapped_(&wrapped), control_(dynamic_cast<CControl*>(&wrapped)) {}

param_info::~param_info() {
    // Once kDestroyed has nulled wrapped_, there is no listener left to remove.
    if (wrapped_) wrapped_->RemoveListener(this);
}

void param_info::Attach(MdVst& effect, int index) {
    effect_ = &effect;
    index_ = index;
    // Without a parameter nothing is watched, and the cached value keeps what it had (0 at first).
    if (!wrapped_) return;
    wrapped_->AddListener(this);
    set_cached(wrapped_->GetNormalised());
}

std::string param_info::Name() const {
    return wrapped_ ? wrapped_->GetName() : std::string();
}

std::string param_info::Display() const {
    return wrapped_ ? wrapped_->GetDisplayText() : std::string();
}

std::string param_info::Label() const {
    return wrapped_ ? wrapped_->GetUnits() : std::string();
}

bool param_info::IsAutomatable() const {
    return wrapped_ && wrapped_->IsAutomatable();
}

bool param_info::GroupKey() const {
    return wrapped_ && wrapped_->AlwaysReport();
}

void param_info::SetValue(float value) {
    set_cached(value);
    MarkEnginePending();
    if (!wrapped_) return;
    // A notification arriving during SetNormalised sees this flag and is not reported as a user
    // change.
    host_setting_ = true;
    wrapped_->SetNormalised(value);
    host_setting_ = false;
}

void param_info::ApplyToEngine(float value) {
    // The graph (and so the control's unit) exists only while the engine runs this call,
    // and the document does not change under a running engine.
    if (!wrapped_ || !control_) return;
    if (ug_base* unit = control_->dsp_object()) unit->SetValueFromHost(value);
}

void param_info::OnNotify(Notifier& /*sender*/, int code, int argument) {
    if (code == param_notify::kDestroyed) {
        wrapped_ = nullptr;
        return;
    }
    if (code != param_notify::kValueChanged || !wrapped_) return;
    const float value = wrapped_->GetNormalised();
    // An unchanged value, or a host value still waiting for the document, ends here.
    if (value == GetValue() || !TakeDocumentValue(value)) return;
    // Parameters that always report do so; others only when automatable and changed by the user
    // outside SetValue.
    if (GroupKey() || (IsAutomatable() && argument == param_notify::kByUser && !host_setting_)) {
        ReportToHost(value);
    }
}

}  // namespace md

// --- param_info_new --------------------------------------------------------------------------

namespace md {

namespace {

using FloatVariable = variable_base<float, MetaData_float>;
using ListVariable = variable_base<int16_t, MetaData_enum>;

}  // namespace

float NormalisedValue(const generic_feature& control_side) {
    if (const auto* v = dynamic_cast<const FloatVariable*>(&control_side)) {
        const auto lo = static_cast<float>(v->meta_data().lo);
        const auto hi = static_cast<float>(v->meta_data().hi);
        // Example: lo −10, hi 10, value 5 gives 15 / 20 = 0.75. Equal bounds give 0 instead of a
        // division by zero, and values outside the range clamp.
        return hi == lo ? 0.0f : std::clamp((v->get() - lo) / (hi - lo), 0.0f, 1.0f);
    }
    if (const auto* v = dynamic_cast<const ListVariable*>(&control_side)) {
        it_enum_list list(v->meta_data().list);
        const int32_t n = list.size();
        // A list of fewer than two choices, or a value not in it, reads 0. Example: index 2 of 3
        // choices gives 2 / 2 = 1.0.
        if (n < 2 || !list.FindValue(v->get())) return 0.0f;
        return static_cast<float>(list.CurrentItem().index) / static_cast<float>(n - 1);
    }
    return 0.0f;
}

void SetNormalisedValue(generic_feature& control_side, float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    if (auto* v = dynamic_cast<FloatVariable*>(&control_side)) {
        const auto lo = static_cast<float>(v->meta_data().lo);
        const auto hi = static_cast<float>(v->meta_data().hi);
        v->set(lo + (hi - lo) * x);
    } else if (auto* v = dynamic_cast<ListVariable*>(&control_side)) {
        it_enum_list list(v->meta_data().list);
        const int32_t n = list.size();
        if (n < 1) return;
        // Example with 4 choices: x 1.0 gives floor(3.99999) = 3 and x 0.5 gives floor(1.999995) =
        // 1. Index 1 reads back as 1/3, and floor(1.3333) = 1, so the round trip holds.
        const auto index = static_cast<int32_t>(
            std::clamp(std::floor((static_cast<double>(n) - 0.00001) * x), 0.0, n - 1.0));
        // An index not found in the list leaves the variable unchanged.
        if (list.FindIndex(index)) v->set(static_cast<int16_t>(list.CurrentItem().value));
    }
}

param_info_new::param_info_new(PatchParameter_base& wrapped) : wrapped_(wrapped) {}

param_info_new::~param_info_new() {
    generic_control::Detach();
}

void param_info_new::Attach(MdVst& effect, int index) {
    effect_ = &effect;
    index_ = index;
    // From here on, changes to the control side arrive in Refresh.
    generic_control::Attach(wrapped_.control_side());
    set_cached(NormalisedValue(wrapped_.control_side()));
}

std::string param_info_new::Name() const {
    return wrapped_.name;
}

std::string param_info_new::Display() const {
    return wrapped_.control_side().ValueText();
}

void param_info_new::SetValue(float value) {
    set_cached(value);
    // Refresh checks this flag, so the host's own value is not reported back while it is applied.
    host_setting_ = true;
    SetNormalisedValue(wrapped_.control_side(), value);
    host_setting_ = false;
}

void param_info_new::ApplyToEngine(float value) {
    // Called from the engine's own pending work, so the engine exists.
    MdAudioMaster* engine = effect_ ? effect_->application().engine() : nullptr;
    // Without a running engine the value is not applied.
    if (!engine) return;
    // Not echoed back: the document takes the host's value from this parameter
    // (ApplyToDocument), so no older echo can overwrite a newer host value there.
    if (auto* dsp = dynamic_cast<dsp_patch_parameter_base*>(
            engine->FindTarget(wrapped_.message_handle()))) {
        // The value takes effect at the engine's current time.
        dsp->SetNormalisedFromHost(value, engine->now);
    }
}

void param_info_new::Refresh() {
    const float value = NormalisedValue(wrapped_.control_side());
    if (value == GetValue() || !TakeDocumentValue(value)) return;
    // A value the engine sent back is the engine's (or the host's own) and is not reported.
    if (!host_setting_ && !wrapped_.reporting()) ReportToHost(value);
}

}  // namespace md
