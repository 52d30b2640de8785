/*
 * Binds panel-side patch-memory modules to a parameter of their container's patch memory and keeps
 * the values derived from it in step. A loaded module binds in FinishLoadedPlugs: binding shares
 * the module's value with the parameter's control side, then calls the subclass's OnBound. Later
 * changes arrive through OnValueChanged, which keeps "Name" on the parameter and hands every other
 * index to OnOwnValueChanged. The float module converts between value and position, the list
 * modules copy a choice list from a connection, the text module opens a file chooser, and the
 * level module turns unit readings into scaled values.
 */
#include "gui/patch_memory_modules.h"

#include <algorithm>
#include <cmath>

#include "document/connection.h"
#include "document/container.h"
#include "document/text_encoding.h"
#include "parameters/patch_manager.h"
#include "parameters/patch_parameter.h"
#include "platform/files.h"
#include "platform/message_box.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(ui_param_float_in2, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_param_enum_in2, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_param_enum_in_B, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_param_text_in, 1, false, CUG_ui);
MD_DEFINE_SERIAL_CLASS(ui_param_float_out, 1, false, CControl);

namespace {

// A module outside any container has no patch memory, so binding it then does nothing.
CPatchManager* PatchMemoryFor(const CDocOb& module) {
    return module.parent() != nullptr ? &module.parent()->PatchMemory() : nullptr;
}

// The choice list at the far end of `plug`'s first connection; empty when none.
std::string ListAtConnection(const CPlug2* plug) {
    if (plug == nullptr) return {};
    // Only the first connection with a distinct far end counts: a line whose far end is missing or
    // is this plug itself is skipped, and the loop returns at the first other one even when its
    // list is empty.
    for (const CLine2* line : plug->connections()) {
        const CPlug2* other = plug->OtherEnd(*line);
        if (other == nullptr || other == plug) continue;
        // An enum variable's list is preferred; when that list is empty, the far plug's meta text
        // is used.
        if (auto* list =
                dynamic_cast<const variable_base<int16_t, MetaData_enum>*>(other->feature())) {
            if (!list->meta_data().list.empty()) return list->meta_data().list;
        }
        return other->GetMetaText();
    }
    return {};
}

// Gives the parameter (and the plug it stands for) its choice list.
void SetList(ui_module& m, int value_index, const std::string& list) {
    // Either target may be absent (its cast fails), so the plug and the variable are updated
    // separately.
    if (auto* plug = dynamic_cast<CPlugFeature*>(m.PlugOfFeature(value_index))) {
        plug->set_meta(list);
    }
    if (auto* v = dynamic_cast<variable<int16_t, MetaData_enum>*>(&m.value(value_index))) {
        v->set_meta_data(MetaData_enum{list});
    }
}

}  // namespace

// ---- the shared part ----------------------------------------------------------------------

void ui_param_module::BindToPatchMemory() {
    CPlug2* plug = PlugOfFeature(ValueIndex());
    CPatchManager* pm = PatchMemoryFor(*this);
    // Nothing is bound until both exist; FinishLoadedPlugs can call this again later.
    if (plug == nullptr || pm == nullptr) return;
    PatchParameter_base& p = pm->FindOrCreateParameter(*plug);
    // Binding again to the same parameter returns here, so OnBound runs once per parameter.
    if (&p == parameter()) return;
    parameter_ = &p;
    ShareValue(ValueIndex(), p.control_side());
    // An empty module name leaves the parameter's own name in place; a non-empty one replaces it.
    if (!GetText(kName).empty()) p.name = GetText(kName);
    OnBound();
}

void ui_param_module::OnValueChanged(int index) {
    if (index != kName) return OnOwnValueChanged(index);
    // Before binding, parameter() is null, so renaming the module changes no parameter.
    if (PatchParameter_base* p = parameter()) p->name = GetText(kName);
}

void ui_param_module::FinishLoadedPlugs() {
    ui_module::FinishLoadedPlugs();
    BindToPatchMemory();
}

const CPlug2* ui_param_module::DspPlugOf(const CPlug2& plug) const {
    // Only the value plug is redirected, and only when the module has a DSP output;
    // "PatchMemListIn_B" returns -1 and keeps its own plug.
    if (DspOutIndex() >= 0 && plug.descriptor_index() == ValueIndex()) {
        for (const auto& p : plugs()) {
            if (p->descriptor_index() == DspOutIndex()) return p.get();
        }
    }
    return &plug;
}

// ---- PatchMemFloatIn ----------------------------------------------------------------------

std::span<const FeatureSpec> ui_param_float_in2::Table() const {
    static const FeatureSpec kTable[] = {
        {"Name", DR_IN, PT_TEXT},
        {"Value", DR_IN, PT_FLOAT},
        {"Animation Position", DR_IN, PT_FLOAT},
        {"Min Value", DR_IN, PT_FLOAT},
        {"Max Value", DR_IN, PT_FLOAT},
        {"Value Out", DR_OUT, PT_FLOAT},
    };
    return kTable;
}

void ui_param_float_in2::CreateFromType(Module_Info* type) {
    ui_param_module::CreateFromType(type);
    SetFloat(kMax, 10.0f);
}

void ui_param_float_in2::OnBound() {
    PositionFromValue();
}

void ui_param_float_in2::OnOwnValueChanged(int index) {
    // A nested call made while this one runs returns at once, so setting the value here does not
    // recompute the position from it.
    ReentryGuard guard(busy_);
    if (!guard.entered()) return;
    if (index == kValue) {
        PositionFromValue();
    } else if (index == kPosition || index == kMin || index == kMax) {
        const float lo = GetFloat(kMin);
        const float hi = GetFloat(kMax);
        // Example: Min 0, Max 10 and position 0.25 give a value of 2.5.
        SetFloat(kValue, lo + GetFloat(kPosition) * (hi - lo));
    }
}

void ui_param_float_in2::PositionFromValue() {
    const float lo = GetFloat(kMin);
    const float hi = GetFloat(kMax);
    const float v = GetFloat(kValue);
    // An empty range has no position inside it: the end the value lies beyond.
    float position = hi != lo ? (v - lo) / (hi - lo) : (v > lo ? 1.0f : 0.0f);
    // Example: Min 0, Max 10 and value 2.5 give 0.25; a value of 12 gives 1.2, clamped to 1. With
    // Min and Max both 5, a value of 7 lands at 1.
    position = std::clamp(position, 0.0f, 1.0f);
    SetFloat(kPosition, position);
}

// ---- PatchMemListIn2 ----------------------------------------------------------------------

std::span<const FeatureSpec> ui_param_enum_in2::Table() const {
    static const FeatureSpec kTable[] = {
        {"Name", DR_IN, PT_TEXT},
        {"Value", DR_IN, PT_ENUM},
        {"List Out", DR_OUT, PT_ENUM},
    };
    return kTable;
}

void ui_param_enum_in2::TakeList() {
    const CPlug2* out = nullptr;
    // Every plug is scanned, so the last one with the "List Out" index wins; if there is none,
    // `out` stays null.
    for (const auto& p : plugs()) {
        if (p->descriptor_index() == kListOut) out = p.get();
    }
    const std::string list = ListAtConnection(out);
    // A null `out` also yields an empty list, so `out` is dereferenced below only when it exists.
    if (list.empty()) return;
    SetList(*this, kValue, list);
    if (out->IsGuiSide()) SetList(*this, kListOut, list);
}

void ui_param_enum_in2::OnPlugChanged(CPlug2* plug) {
    ui_param_module::OnPlugChanged(plug);
    // Only a change on "List Out" fetches the list again, since a new connection there can bring a
    // different list.
    if (plug != nullptr && plug->descriptor_index() == kListOut) TakeList();
}

void ui_param_enum_in2::OnBound() {
    TakeList();
}

// ---- PatchMemListIn_B ---------------------------------------------------------------------

void ui_param_enum_in_B::OnBound() {
    TakeList();
    // "List Out" starts equal to the value; after that, OnOwnValueChanged copies each side to the
    // other.
    SetEnum(kListOut, GetEnum(kValue));
}

void ui_param_enum_in_B::OnOwnValueChanged(int index) {
    if (index == kValue) {
        SetEnum(kListOut, GetEnum(kValue));
    } else if (index == kListOut) {
        SetEnum(kValue, GetEnum(kListOut));
    }
}

// ---- Patch Mem - Text in ------------------------------------------------------------------

std::span<const FeatureSpec> ui_param_text_in::Table() const {
    static const FeatureSpec kTable[] = {
        {"Name", DR_IN, PT_TEXT},
        {"Value", DR_IN, PT_TEXT},
        {"Text Out", DR_OUT, PT_TEXT},
        {"File Dialog", DR_IN, PT_BOOL},
    };
    return kTable;
}

void ui_param_text_in::OnOwnValueChanged(int index) {
    // An open chooser blocks another one, and the flag turning false does nothing.
    if (index == kFileDialog && GetBool(kFileDialog) && !chooser_) OpenChooser();
}

void ui_param_text_in::OpenChooser() {
    platform::FileChooserOptions options;
    const std::string value = TextToUtf8(GetText(kValue));
    if (!GetText(kName).empty()) options.title = TextToUtf8(GetText(kName));
    // It starts in the folder of the path it holds (the folder itself when it names one).
    options.folder =
        platform::IsDirectory(value) ? value : std::string(platform::FolderPart(value));
    // The file-name part of the stored path becomes the chooser's initial text.
    options.text = std::string(platform::FileNamePart(value));
    std::string error;
    chooser_ = platform::OpenFileChooser(
        std::move(options),
        [this](std::optional<std::string> path) {
            // The chooser is released before the value is set; a cancelled choice (no path) leaves
            // "Value" unchanged.
            chooser_.reset();
            if (path) SetText(kValue, Utf8ToText(*path));
        },
        &error);
    // On failure `chooser_` stays empty, so the next true "File Dialog" tries again, and `error`
    // supplies the reason shown.
    if (!chooser_) {
        platform::ShowMessage("The file chooser can't open: " + error,
                              platform::MessageIcon::Warning);
    }
}

// ---- Patch Parameter - Level Out --------------------------------------------------------------

std::span<const FeatureSpec> ui_param_float_out::Table() const {
    // By descriptor index; only the two GUI-side values get variables.
    static const FeatureSpec kTable[] = {
        {"Signal in", DR_IN, PT_AUDIO},
        {"Unscaled Value", DR_OUT, PT_FLOAT},
        {"Scaled Value", DR_OUT, PT_FLOAT},
        {"Hi Value", DR_PARAMETER, PT_FLOAT},
        {"Lo Value", DR_PARAMETER, PT_FLOAT},
        {"Scale", DR_PARAMETER, PT_ENUM},
        {"Short Name", DR_PARAMETER, PT_TEXT},
        {"Long Name", DR_PARAMETER, PT_TEXT},
        {"Response", DR_PARAMETER, PT_ENUM},
        {"Update Rate", DR_PARAMETER, PT_FLOAT},
    };
    return kTable;
}

float ui_param_float_out::GetNormalised() const {
    // A double-valued control normalises over its lo–hi range; any other kind uses the control's
    // own normalising.
    return GetDataType() == PT_DOUBLE ? RangeNormalised() : CControl::GetNormalised();
}

void ui_param_float_out::OnUiMessage(int32_t id, my_input_stream* stream) {
    ui_feature_module<CControl>::OnUiMessage(id, stream);
    // The base handles the message first, so the reading shown is the one just received.
    if (id == kValueMessage) ShowReading();
}

void ui_param_float_out::SelectPatch(int patch) {
    ui_feature_module<CControl>::SelectPatch(patch);
    // After a patch switch, both values are shown again from the new patch's reading.
    ShowReading();
}

double ui_param_float_out::Scaled(double volts, int scale, double lo, double hi) {
    double x = 0.0;
    switch (scale) {
        case kDecibels: {
            // 10 V is 0 dB; silence sits far below any scale.
            const double db = 20.0 * std::log10(std::max(std::fabs(volts) / 10.0, 1e-10));
            // Example: 1 V is a tenth of 10 V, so -20 dB; with Lo -60 and Hi 0 it shows at 40/60 ≈
            // 0.67. 0 V hits the 1e-10 floor (-200 dB) and clamps to 0.
            x = (db - lo) / (hi - lo);
            break;
        }
        case kVuStretch: {
            // A VU face is linear in voltage: -20 VU (a tenth of 0 VU) at the left, +3 VU
            // at the right.
            const double reference = hi > 0.0 ? hi : 10.0;
            const double top = std::pow(10.0, 3.0 / 20.0);
            x = (std::fabs(volts) / reference - 0.1) / (top - 0.1);
            break;
        }
        default:
            x = (volts - lo) / (hi - lo);
            break;
    }
    // With an empty range, 0/0 (the reading exactly at Lo) gives NaN and is settled here; any
    // other numerator gives an infinity, which the clamp turns into 0 or 1.
    if (std::isnan(x)) return volts > lo ? 1.0 : 0.0;  // an empty range
    return std::clamp(x, 0.0, 1.0);
}

void ui_param_float_out::ShowReading() {
    // Only double-valued controls show readings; any other kind leaves both values as they are.
    if (GetDataType() != PT_DOUBLE) return;
    const double volts = DoubleValue(ValueSlot());
    SetFloat(kUnscaled, static_cast<float>(volts));
    const ValueRange r = LoHiRange();
    // The "Scale" plug number defaults to 0, which is kVolts.
    SetFloat(kScaled, static_cast<float>(
                          Scaled(volts, static_cast<int>(PlugNumber("Scale", 0.0)), r.lo, r.hi)));
}

}  // namespace md
