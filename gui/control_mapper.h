// Control mappers: what stands between a widget and the value it shows. A widget never touches
// a parameter itself; it tells its mapper its own value (0 … 1) and asks it for the value to
// show. The parameter mapper also watches its parameter and pushes changes into the widget.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "parameters/param_watcher.h"

namespace md {

class PanelView;
class generic_parameter;

class control_mapper_base {
public:
    virtual ~control_mapper_base() = default;
    // The widget's value changed to `value` (0 … 1) by the user.
    virtual void WidgetChanged(float value) = 0;
    // The value the widget shows (0 … 1).
    virtual float WidgetValue() const = 0;
    // A gesture starts or ends (button down, button up) in `view`, which tells whoever
    // records edits (the plug-in's host).
    virtual void Gesture(bool /*begins*/, PanelView* /*view*/) {}
    virtual std::string Hint() const { return {}; }
    // Called with the new widget value whenever the bound value changes elsewhere.
    void set_on_change(std::function<void(float)> f) { on_change_ = std::move(f); }

protected:
    bool listened() const { return static_cast<bool>(on_change_); }
    void Changed(float value) const {
        if (on_change_) on_change_(value);
    }

private:
    std::function<void(float)> on_change_;
};

// What the mappers bound to one parameter share: they watch it, push its changes into the
// widget, report gestures on it and answer its hint.
class control_mapper_watching : public control_mapper_base, public ParamWatcher {
public:
    explicit control_mapper_watching(generic_parameter& parameter);
    ~control_mapper_watching() override;
    void Gesture(bool begins, PanelView* view) override;
    std::string Hint() const override;
    // (Watching starts in the constructor and calls this once, before a widget listens and
    // before the derived mapper exists: nothing is asked then.)
    void OnParamValueChanged() override {
        if (listened()) Changed(WidgetValue());
    }
};

// Bound to a generic parameter: the widget's value is the parameter's normalised value.
class control_mapper_bmc_param : public control_mapper_watching {
public:
    using control_mapper_watching::control_mapper_watching;
    void WidgetChanged(float value) override;
    float WidgetValue() const override;
};

// Bound to a list parameter. Mode 3: the widget's value is the position of the current entry
// (index / (entries - 1)). Mode 0: the widget is lit (1) while the parameter's value text is
// `choice`, and pressing it (a value above 0) selects that choice. Modes 1 and -1: pressing
// moves to the next or previous entry, round the end; the widget shows 0.
class control_mapper_bmc_enum : public control_mapper_watching {
public:
    control_mapper_bmc_enum(generic_parameter& parameter, int mode, std::string choice = {});

    void WidgetChanged(float value) override;
    float WidgetValue() const override;

private:
    int mode_;
    std::string choice_;
};

// A momentary event from the panel: the widget's value (0 … 1) is held here, and a fall from
// above 0.5 to 0.5 or less (a button let go) fires the trigger once. Nothing is bound to it, so
// nothing pushes values back: the widget shows what it last sent.
class control_mapper_event_trig : public control_mapper_base {
public:
    explicit control_mapper_event_trig(std::function<void()> trigger, std::string hint = {})
        : trigger_(std::move(trigger)), hint_(std::move(hint)) {}
    void WidgetChanged(float value) override;
    float WidgetValue() const override { return value_; }
    std::string Hint() const override { return hint_; }

private:
    std::function<void()> trigger_;
    std::string hint_;
    float value_ = 0.0f;  // the value last sent
};

// What a menu mapper acts on: a module with programs (a container, a hosted plug-in) or a
// sequencer.
class menu_mapper_owner {
public:
    virtual ~menu_mapper_owner() = default;
    // Its "Program" or "Program Name" parameter; null when it has none.
    virtual generic_parameter* MenuParameter(std::string_view name) = 0;
    // A command chosen through a mapper (the edit command, the bank and instrument file
    // commands, "Copy patches").
    virtual void OnMenuCommand(int /*command*/) {}
    // The sequencer's two pattern operations (0 and 1).
    virtual void RunPatternOperation(int /*which*/) {}
};

// A button acting on its owner when released (its value back to 0). Kinds: 0 the edit
// command; 1 the programs as a popup list (their names when the owner has "Program Name");
// 2 a popup of the bank and instrument file commands; 3 and 4 the previous and next
// program, stopping at the ends; 5 and 6 the pattern operations; 7 "Copy patches". The
// widget always shows 0.
class control_mapper_bmc_menu : public control_mapper_base {
public:
    static constexpr int kEditCommand = 34921;
    static constexpr int kLoadBank = 34909;
    static constexpr int kSaveBank = 34910;
    static constexpr int kLoadInstrument = 34911;
    static constexpr int kSaveInstrument = 34912;
    static constexpr int kCopyPatches = 32788;

    control_mapper_bmc_menu(int kind, menu_mapper_owner& owner) : kind_(kind), owner_(owner) {}
    void WidgetChanged(float value) override;
    float WidgetValue() const override { return 0.0f; }
    // Remembers the view a press happens in: the popups show there.
    void Gesture(bool begins, PanelView* view) override;

private:
    void Act();
    void ChooseProgram();
    void StepProgram(int step);

    int kind_;
    menu_mapper_owner& owner_;
    PanelView* view_ = nullptr;
    bool pressed_ = false;
};

}  // namespace md
