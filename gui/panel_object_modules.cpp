/*
 * Defines the feature tables, defaults and widget factories of the value panel objects, and the
 * parameter adapter through which widgets read and write those features. parameter(index) lazily
 * makes one FeatureParameter per table row, and OnValueChanged notifies only adapters that already
 * exist. Most MakeWidget overrides fetch a skin image, wrap the position feature in a mapper and
 * hand both to the widget; when the image lookup fails they return null.
 */
#include "gui/panel_object_modules.h"

#include <algorithm>
#include <charconv>

#include "document/control.h"
#include "gui/bitmap_widget.h"
#include "gui/control_mapper.h"
#include "gui/control_panels.h"
#include "gui/skin_manager.h"
#include "parameters/generic_parameter.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(control_ob_bitmap, 1, false, control_ob);
MD_DEFINE_SERIAL_CLASS(control_ob_bitmap_joystick, 1, false, control_ob);
MD_DEFINE_SERIAL_CLASS(control_ob_bitmap_tinted, 1, false, control_ob);
MD_DEFINE_SERIAL_CLASS(control_ob_list, 1, false, control_ob);
MD_DEFINE_SERIAL_CLASS(control_ob_text, 1, false, control_ob);

// A feature as widgets see a parameter. A position (a float feature) is its own normalised
// value; lists take the choices of what their plug is connected to.
class panel_value_object::FeatureParameter final : public generic_parameter {
public:
    // The spec reference points into the owner's table; the tables here are function-local
    // statics, so they outlive the adapter.
    FeatureParameter(panel_value_object& owner, int index, const FeatureSpec& spec)
        : owner_(owner), index_(index), spec_(spec) {}

    float GetNormalised() const override {
        // A float is read straight from the owner and clamped, so a stored 1.4 reads as 1.0; other
        // types use the base conversion.
        if (spec_.type == PT_FLOAT) return std::clamp(owner_.GetFloat(index_), 0.0f, 1.0f);
        return generic_parameter::GetNormalised();
    }
    void SetNormalised(float x) override {
        // A float write is clamped before it reaches the owner, so a drag past either end stores
        // exactly 0 or 1.
        if (spec_.type != PT_FLOAT) return generic_parameter::SetNormalised(x);
        owner_.SetFloat(index_, std::clamp(x, 0.0f, 1.0f));
    }
    std::string GetUnits() const override { return {}; }
    bool IsPerPatch() const override { return false; }
    bool IsNameEditable() const override { return false; }
    bool IsValueEditable() const override { return true; }
    std::string GetValueText() const override { return owner_.value(index_).ValueText(); }
    // The owner tells the watchers (OnValueChanged), whoever made the change.
    void SetValueText(std::string_view text) override {
        owner_.value(index_).SetValueFromText(text);
    }
    std::string GetName() const override { return spec_.name; }
    void SetName(std::string_view /*name*/) override {}
    DataType GetDataType() const override { return spec_.type; }
    std::string GetMetaText() const override {
        // Every enum feature takes its choices from ConnectedList, whatever meta text its table
        // row has; other types return the row's meta text.
        return spec_.type == PT_ENUM ? owner_.ConnectedList(index_) : std::string(spec_.meta);
    }
    // Every feature reports the object's single hint feature as its hint.
    std::string GetHint() const override { return owner_.GetText(owner_.HintIndex()); }
    std::string GetFileExtension() const override { return {}; }
    bool IsFileName() const override { return false; }

private:
    panel_value_object& owner_;
    int index_;
    const FeatureSpec& spec_;
};

namespace {

// A position mapper that also holds a "Mouse Down" value true from button down to button up.
class PressingMapper final : public control_mapper_bmc_param {
public:
    // pressed may be null, in which case only the position mapping happens.
    PressingMapper(generic_parameter& position, generic_parameter* pressed)
        : control_mapper_bmc_param(position), pressed_(pressed) {}
    void Gesture(bool begins, PanelView* view) override {
        // The pressed value is written before the base mapper handles the start or end of the
        // gesture.
        if (pressed_ != nullptr) pressed_->SetValueText(begins ? "1" : "0");
        control_mapper_bmc_param::Gesture(begins, view);
    }

private:
    generic_parameter* pressed_;
};

Point TopLeft(const Rect& r) {
    return {r.left, r.top};
}

constexpr const char* kDefaultImage = "knob_med";

}  // namespace

panel_value_object::panel_value_object() = default;
panel_value_object::~panel_value_object() = default;

// On first use the vector grows to the table's length; each adapter is made when first asked for.
// at() throws std::out_of_range past the table, and a negative index becomes huge after the cast.
// References stay valid because adapters live on the heap.
generic_parameter& panel_value_object::parameter(int index) {
    const std::span<const FeatureSpec> table = Table();
    const auto i = static_cast<size_t>(index);
    if (parameters_.size() < table.size()) parameters_.resize(table.size());
    if (!parameters_.at(i)) {
        parameters_[i] = std::make_unique<FeatureParameter>(*this, index, table[i]);
    }
    return *parameters_[i];
}

void panel_value_object::OnValueChanged(int index) {
    const auto i = static_cast<size_t>(index);
    // A change to a feature no widget has asked for is dropped; every notification is marked as
    // made by the user.
    if (i < parameters_.size() && parameters_[i]) {
        parameters_[i]->Notify(param_notify::kValueChanged, param_notify::kByUser);
    }
}

// ---- Image ----------------------------------------------------------------------------------

std::span<const FeatureSpec> control_ob_bitmap::Table() const {
    // Rows must follow the class's enum order (kPosition, kMouseDown, kImage, kHint), since
    // indexes into this table come from it.
    static const FeatureSpec kTable[] = {
        {"Animation Position", DR_OUT, PT_FLOAT},
        {"Mouse Down", DR_OUT, PT_BOOL},
        {"Image", DR_IN, PT_TEXT},
        {"Hint", DR_IN, PT_TEXT},
    };
    return kTable;
}

void control_ob_bitmap::CreateFromType(Module_Info* type) {
    panel_value_object::CreateFromType(type);
    // A new object starts with a default image name, so it can show something before the patch
    // sets one.
    SetText(kImage, kDefaultImage);
}

std::unique_ptr<CVisualOb> control_ob_bitmap::MakeWidget() {
    BitmapRef b = SkinManager::Instance().GetBitmap(SkinOfObject(*this), GetText(kImage), 0);
    // A null image, such as for an unknown name, gives no widget.
    if (!b) return nullptr;
    return std::make_unique<CMyBmpCtrl2>(
        this, TopLeft(panel_rect), std::move(b),
        std::make_unique<PressingMapper>(parameter(kPosition), &parameter(kMouseDown)), false);
}

// ---- Tinted Image ---------------------------------------------------------------------------

std::span<const FeatureSpec> control_ob_bitmap_tinted::Table() const {
    static const FeatureSpec kTable[] = {
        {"Animation Position", DR_OUT, PT_FLOAT},
        {"Mouse Down", DR_OUT, PT_BOOL},
        {"Image", DR_IN, PT_TEXT},
        {"Hint", DR_IN, PT_TEXT},
        {"Tint", DR_IN, PT_TEXT},
    };
    return kTable;
}

void control_ob_bitmap_tinted::CreateFromType(Module_Info* type) {
    panel_value_object::CreateFromType(type);
    SetText(kImage, kDefaultImage);
    // The default tint is white, the same colour ParseTint falls back to.
    SetText(kTint, "#FFFFFF");
}

uint32_t control_ob_bitmap_tinted::ParseTint(const std::string& text) {
    std::string_view digits(text);
    if (digits.starts_with('#')) digits.remove_prefix(1);
    uint32_t rgb = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), rgb, 16);
    // Exactly six hex digits, all consumed, after an optional '#' are accepted: "#FF8000" gives
    // 0xFF8000, while "#FFF", "12345G" and "" all give white.
    if (digits.size() != 6 || error != std::errc() || end != digits.data() + digits.size()) {
        return 0xFFFFFF;
    }
    return rgb;
}

std::unique_ptr<CVisualOb> control_ob_bitmap_tinted::MakeWidget() {
    // The tint colours a grey image.
    BitmapRef b = SkinManager::Instance().GetBitmap(SkinOfObject(*this), GetText(kImage), 1);
    if (!b) return nullptr;
    return std::make_unique<CMyBmpCtrlTinted>(
        this, TopLeft(panel_rect), std::move(b),
        std::make_unique<PressingMapper>(parameter(kPosition), &parameter(kMouseDown)),
        ParseTint(GetText(kTint)));
}

// ---- Joystick Image -------------------------------------------------------------------------

std::span<const FeatureSpec> control_ob_bitmap_joystick::Table() const {
    // Rows follow kPositionX, kPositionY, kMouseDown, kImage, kHint.
    static const FeatureSpec kTable[] = {
        {"Position X", DR_OUT, PT_FLOAT},
        {"Position Y", DR_OUT, PT_FLOAT},
        {"Mouse Down", DR_OUT, PT_BOOL},
        {"Image", DR_IN, PT_TEXT},
        {"Hint", DR_IN, PT_TEXT},
    };
    return kTable;
}

void control_ob_bitmap_joystick::CreateFromType(Module_Info* type) {
    panel_value_object::CreateFromType(type);
    SetText(kImage, kDefaultImage);
}

std::unique_ptr<CVisualOb> control_ob_bitmap_joystick::MakeWidget() {
    BitmapRef b = SkinManager::Instance().GetBitmap(SkinOfObject(*this), GetText(kImage), 0);
    if (!b) return nullptr;
    // The joystick gets the whole non-empty rect rather than only its corner. Only the X mapper
    // sets "Mouse Down"; the Y mapper is a plain one.
    return std::make_unique<MyBmpCtrl_Joystick>(
        this, NonEmpty(panel_rect), std::move(b),
        std::make_unique<PressingMapper>(parameter(kPositionX), &parameter(kMouseDown)),
        std::make_unique<control_mapper_bmc_param>(parameter(kPositionY)));
}

// ---- List Entry2 ----------------------------------------------------------------------------

std::span<const FeatureSpec> control_ob_list::Table() const {
    // "Appearance" holds the number of the list style that MakeWidget passes on; "Choice" is the
    // value the list widget shows and changes.
    static const FeatureSpec kTable[] = {
        {"Choice", DR_OUT, PT_ENUM},
        {"Appearance", DR_IN, PT_ENUM,
         "Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary Switch, "
         "Rotary (No Text), Up/Down Select"},
        {"Hint", DR_IN, PT_TEXT},
    };
    return kTable;
}

std::unique_ptr<CVisualOb> control_ob_list::MakeWidget() {
    return MakeListEntryPanel(*this, parameter(kChoice), panel_rect, GetText(kHint),
                              GetEnum(kAppearance));
}

// ---- Text Entry2 ----------------------------------------------------------------------------

std::span<const FeatureSpec> control_ob_text::Table() const {
    static const FeatureSpec kTable[] = {
        {"Text", DR_OUT, PT_TEXT},
        {"Hint", DR_IN, PT_TEXT},
    };
    return kTable;
}

std::unique_ptr<CVisualOb> control_ob_text::MakeWidget() {
    // The field is at least 20 × 18 pixels: rect {10,10,15,12} becomes {10,10,30,28}.
    const Rect r = NonEmpty(panel_rect);
    return std::make_unique<CMyEdit2>(this, parameter(kText),
                                      Rect{r.left, r.top, std::max(r.right, r.left + 20),
                                           std::max(r.bottom, r.top + 18)});
}

}  // namespace md
