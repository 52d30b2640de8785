// The panel objects that show GUI-side values: "Image" (a skin image animated by a position),
// "Tinted Image", "Joystick Image", "List Entry2" and "Text Entry2". Each publishes its values
// as features, so connecting it to a GUI-side module ("PatchMemFloatIn", "Spring", "Int to
// List" ...) makes the panel show and edit that module's value. Settings such as the skin
// image's name are features too, set in the patch.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/module_info.h"
#include "gui/ui_module.h"

namespace md {

class CVisualOb;
class generic_parameter;

// What the value panel objects share: a parameter over each of their features, which widgets
// bind to (list features take the choices of what they are connected to), and the widget
// they show.
class panel_value_object : public ui_panel_object {
public:
    panel_value_object();
    ~panel_value_object() override;

    // The parameter widgets use for feature `index`; it tells its watchers of every change.
    generic_parameter& parameter(int index);
    // The panel element; null when it can't be made (no skin image of that name, say).
    virtual std::unique_ptr<CVisualOb> MakeWidget() = 0;

protected:
    void OnValueChanged(int index) override;
    // The feature holding the tooltip.
    virtual int HintIndex() const = 0;

private:
    class FeatureParameter;
    std::vector<std::unique_ptr<FeatureParameter>> parameters_;
};

// "Image": the skin image "Image" shows "Animation Position" (0 … 1) and changes it when
// dragged; "Mouse Down" is true while the button is held (for a "Spring").
class control_ob_bitmap : public panel_value_object {
    MD_SERIAL_CLASS()

public:
    enum { kPosition, kMouseDown, kImage, kHint };
    std::unique_ptr<CVisualOb> MakeWidget() override;
    void CreateFromType(Module_Info* type) override;

protected:
    std::span<const FeatureSpec> Table() const override;
    int HintIndex() const override { return kHint; }
};

// "Tinted Image": as "Image", the grey image drawn in the colour "Tint" ("#rrggbb").
class control_ob_bitmap_tinted : public panel_value_object {
    MD_SERIAL_CLASS()

public:
    enum { kPosition, kMouseDown, kImage, kHint, kTint };
    std::unique_ptr<CVisualOb> MakeWidget() override;
    void CreateFromType(Module_Info* type) override;
    // "#rrggbb" (or "rrggbb") as 0xRRGGBB; white when it can't be read.
    static uint32_t ParseTint(const std::string& text);

protected:
    std::span<const FeatureSpec> Table() const override;
    int HintIndex() const override { return kHint; }
};

// "Joystick Image": two positions (0 … 1, y up) moved together by a drag.
class control_ob_bitmap_joystick : public panel_value_object {
    MD_SERIAL_CLASS()

public:
    enum { kPositionX, kPositionY, kMouseDown, kImage, kHint };
    std::unique_ptr<CVisualOb> MakeWidget() override;
    void CreateFromType(Module_Info* type) override;

protected:
    std::span<const FeatureSpec> Table() const override;
    int HintIndex() const override { return kHint; }
};

// "List Entry2": the choice of the list it is connected to, shown in one of the list-entry
// module's appearances.
class control_ob_list : public panel_value_object {
    MD_SERIAL_CLASS()

public:
    enum { kChoice, kAppearance, kHint };
    std::unique_ptr<CVisualOb> MakeWidget() override;

protected:
    std::span<const FeatureSpec> Table() const override;
    int HintIndex() const override { return kHint; }
};

// "Text Entry2": a text field editing the text it is connected to.
class control_ob_text : public panel_value_object {
    MD_SERIAL_CLASS()

public:
    enum { kText, kHint };
    std::unique_ptr<CVisualOb> MakeWidget() override;

protected:
    std::span<const FeatureSpec> Table() const override;
    int HintIndex() const override { return kHint; }
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kPanelObjectDescriptions[] = {
    {"Image", ModuleCategory::kPanelObjects, ModuleSide::kPanel,
     "Shows a skin image on the panel, animated by a position from 0 to 1 that dragging it "
     "changes: your own knobs, faders and displays for the value it is connected to."},
    {"Joystick Image", ModuleCategory::kPanelObjects, ModuleSide::kPanel,
     "A skin image dragged in two directions at once, giving two positions from 0 to 1: an XY "
     "pad."},
    {"Tinted Image", ModuleCategory::kPanelObjects, ModuleSide::kPanel,
     "A grey skin image drawn in a colour of your choice (\"Tint\", #rrggbb) and animated like "
     "\"Image\"."},
    {"List Entry2", ModuleCategory::kPanelObjects, ModuleSide::kPanel,
     "Shows and changes the choice of the list it is connected to, in one of the list styles."},
    {"Text Entry2", ModuleCategory::kPanelObjects, ModuleSide::kPanel,
     "A text field on the panel that edits the text it is connected to."},
};

}  // namespace md
