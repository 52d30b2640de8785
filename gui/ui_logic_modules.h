// The GUI-side logic modules: small converters between panel values ("Image to Frame", "Bool
// Splitter", "Bools to List", "List To Bools", "Float To Bool", "Increment", "Increment2",
// "Int to List", "Spring", "System Command2", "Text To Float").
//
// User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "document/module_info.h"
#include "gui/ui_module.h"

namespace md {

// "Image to Frame": an animation position 0..1 and a frame number of a frame count.
class ui_bitmap_frame : public ui_module {
    MD_SERIAL_CLASS()

public:
    enum { kPosition, kFrameCount, kFrameNumber };

protected:
    std::span<const FeatureSpec> Table() const override;
    void OnValueChanged(int index) override;

private:
    bool busy_ = false;
};

// "Bool Splitter": "In" and any number of outputs that all carry the same switch.
class ui_bool_splitter : public ui_module {
    MD_SERIAL_CLASS()

public:
    enum { kIn };

protected:
    std::span<const FeatureSpec> Table() const override;
    const FeatureSpec* SpareSpec() const override;
    void OnValueChanged(int index) override;
    void OnSpareChanged(int k) override;
};

// "Bools to List": the spare input that turns on chooses the list entry at its position.
class ui_bools_to_enum : public ui_module {
    MD_SERIAL_CLASS()

public:
    enum { kValue };

protected:
    std::span<const FeatureSpec> Table() const override;
    const FeatureSpec* SpareSpec() const override;
    void OnSpareChanged(int k) override;
};

// "List To Bools": one output per position, on while the list is at it.
class ui_enum_to_bools : public ui_module {
    MD_SERIAL_CLASS()

public:
    enum { kList };

protected:
    std::span<const FeatureSpec> Table() const override;
    const FeatureSpec* SpareSpec() const override;
    void OnValueChanged(int index) override;
    void OnSpareChanged(int k) override;
};

// "Float To Bool": In > 0 is true; true sets the number to 10, false to 0.
class ui_float_to_bool : public ui_module {
    MD_SERIAL_CLASS()

public:
    enum { kIn, kOut };

protected:
    std::span<const FeatureSpec> Table() const override;
    void OnValueChanged(int index) override;

private:
    bool busy_ = false;
};

// "Increment": steps a list value to the next or previous entry when a button is released.
class ui_incrementor : public ui_module {
    MD_SERIAL_CLASS()

public:
    enum { kValue, kIncrement, kDecrement, kWrap };

protected:
    std::span<const FeatureSpec> Table() const override;
    void OnValueChanged(int index) override;

private:
    void Step(int direction);
};

// "Increment2": the same; only its name number and panel layout differ.
class ui_incrementor2 : public ui_incrementor {
    MD_SERIAL_CLASS()
};

// "Int to List": a position chooses the list entry there.
class ui_int_to_list : public ui_module {
    MD_SERIAL_CLASS()

public:
    enum { kOut, kIn };

protected:
    std::span<const FeatureSpec> Table() const override;
    void OnValueChanged(int index) override;
};

// "Spring": when the mouse lets go, the value springs back to the reset value.
class ui_spring : public ui_module {
    MD_SERIAL_CLASS()

public:
    enum { kValue, kMouseDown, kResetValue };

protected:
    std::span<const FeatureSpec> Table() const override;
    void OnValueChanged(int index) override;
};

// "System Command2": a trigger asks the operating system to perform a verb on a file.
class ui_system_command : public ui_module {
    MD_SERIAL_CLASS()

public:
    enum { kTrigger, kCommand, kFilename };

    // Who performs the request: (verb, file name as the patch gives it). Installed by the
    // application, which resolves the name and asks the user before anything runs; without
    // one a trigger does nothing.
    using Runner = std::function<void(const ui_system_command&, const std::string& verb,
                                      const std::string& file)>;
    static void SetRunner(Runner runner);

protected:
    std::span<const FeatureSpec> Table() const override;
    void OnValueChanged(int index) override;

private:
    bool trigger_was_ = false;
};

// "Text To Float": a number and its text, with a number of decimal places.
class ui_text_to_float : public ui_module {
    MD_SERIAL_CLASS()

public:
    enum { kValue, kText, kDecimalPlaces };

protected:
    std::span<const FeatureSpec> Table() const override;
    void OnValueChanged(int index) override;

private:
    bool busy_ = false;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kPanelLogicDescriptions[] = {
    {"Image to Frame", ModuleCategory::kPanelLogic, ModuleSide::kGui,
     "Converts between an animation position (0 to 1) and a frame number out of a frame count: "
     "steps a skin image through its frames."},
    {"Bool Splitter", ModuleCategory::kPanelLogic, ModuleSide::kGui,
     "Copies one on/off value to any number of outputs; each connection adds another."},
    {"Bools to List", ModuleCategory::kPanelLogic, ModuleSide::kGui,
     "Chooses a list entry from a row of on/off inputs: the input that turns on picks the entry at "
     "its position. Radio buttons for a list."},
    {"List To Bools", ModuleCategory::kPanelLogic, ModuleSide::kGui,
     "Turns a list choice into a row of on/off outputs, one per entry, each on while the list is "
     "at it: a lamp or a button per choice."},
    {"Float To Bool", ModuleCategory::kPanelLogic, ModuleSide::kGui,
     "Turns a number into on/off (on above 0) and back (on gives 10, off 0)."},
    {"Increment", ModuleCategory::kPanelLogic, ModuleSide::kGui,
     "Steps a list choice to the next or the previous entry when a panel button is let go: up and "
     "down buttons for a list, with or without wrapping round."},
    {"Increment2", ModuleCategory::kPanelLogic, ModuleSide::kGui,
     "The same as \"Increment\", with another panel layout."},
    {"Int to List", ModuleCategory::kPanelLogic, ModuleSide::kGui,
     "Chooses the list entry at a position given as a whole number."},
    {"Spring", ModuleCategory::kPanelLogic, ModuleSide::kGui,
     "Brings a panel value back to its rest value when the mouse lets go: a pitch wheel that "
     "springs back."},
    {"System Command2", ModuleCategory::kPanelLogic, ModuleSide::kGui,
     "Asks the operating system to open or run a file when its trigger turns on, once the user has "
     "allowed it."},
    {"Text To Float", ModuleCategory::kPanelLogic, ModuleSide::kGui,
     "Converts between a number and its text with a chosen number of decimal places: a readout, or "
     "a value typed in."},
};

}  // namespace md
