// The GUI-side logic modules: small converters between panel values ("Image to Frame", "Bool
// Splitter", "Bools to List", "List To Bools", "Float To Bool", "Increment", "Increment2",
// "Int to List", "Spring", "System Command2", "Text To Float").
//
// User-interface thread only.
#pragma once

#include <functional>
#include <string>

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

}  // namespace md
