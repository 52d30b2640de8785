// generic_parameter: anything in the document with a value the user sees (a plug, a panel
// control, a container setting, an adapter built for an editor). Hosts, MIDI automation,
// panel widgets and editors read and set values only through this interface and learn of
// changes as its listeners.
//
// User-interface thread only, like everything in this interface.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "document/plug_types.h"
#include "parameters/notifier.h"

namespace md {

class gp_array;
class Rand15;
class visual_object;

// Codes a parameter sends to its listeners.
namespace param_notify {
inline constexpr int kDestroyed = 8;      // first thing in the destructor
inline constexpr int kValueChanged = 31;  // argument: kByUser, kBySystem or kByLoad
inline constexpr int kMidiControllerChanged = 32;
inline constexpr int kMidiNrpnChanged = 33;
inline constexpr int kChoicesChanged = 37;  // the choice presentation changed
inline constexpr int kOtherData = 38;       // now stands for other data
inline constexpr int kMidiLearnChanged = 39;  // learning started or ended
// Arguments of kValueChanged.
inline constexpr int kByUser = 0;    // a user or the host
inline constexpr int kBySystem = 1;  // the system itself (a control refreshed from the engine)
// A stored state the host loaded (a chunk): every control takes it, as it takes an edit (a
// program change passes by controls that ignore program changes), and it is not reported back
// to the host as automation.
inline constexpr int kByLoad = 2;
}  // namespace param_notify

class generic_parameter : public virtual Notifier {
public:
    generic_parameter() = default;
    // Sends kDestroyed, then forgets every listener.
    ~generic_parameter() override;

    virtual bool IsAutomatable() const { return false; }
    // Changes are reported to the host even when the system made them.
    virtual bool AlwaysReport() const { return false; }
    // -1: none.
    virtual int GetMidiController() const { return -1; }
    virtual int GetMidiNrpn() const { return -1; }
    virtual void SetMidiController(int /*controller*/) {}
    virtual void SetMidiNrpn(int /*nrpn*/) {}
    // MIDI learn: the next controller that reaches the parameter's automation becomes its
    // controller. Parameters that can't learn answer false and ignore the request.
    virtual bool CanLearnMidi() const { return false; }
    virtual void StartMidiLearn() {}
    virtual bool IsLearningMidi() const { return false; }
    // A new editing widget for the parameter, which the caller takes over (a raw pointer, as
    // the widget class is only declared here). Always null for now: the panel widgets it
    // would build don't exist yet.
    virtual visual_object* CreateEditor();

    // The value mapped onto 0..1 by data type (list position, volts / 10, bool).
    virtual float GetNormalised() const;
    virtual void SetNormalised(float x);
    virtual std::string GetUnits() const = 0;
    // Fills an array of this parameter's values with random ones drawn from `random`
    // (PT_DOUBLE only: 0..10).
    virtual void RandomiseArray(gp_array& a, Rand15& random);
    virtual std::unique_ptr<gp_array> CreateArray(int count);
    // Patch evolution: whether the parameter offers its value for breeding (false here), and
    // the numbers a random value of a number parameter is drawn from (0..10 V here).
    virtual bool IsEvolvable() const { return false; }
    virtual std::pair<double, double> EvolvableRange() const { return {0.0, 10.0}; }
    // Fills `a` with values drawn from `random`: numbers uniformly within EvolvableRange, list
    // values uniformly among the meta text's entries; other types stay as they are.
    void RandomiseEvolvable(gp_array& a, Rand15& random) const;
    virtual bool IsPerPatch() const = 0;
    virtual bool IsNameEditable() const = 0;
    virtual bool IsValueEditable() const = 0;
    virtual std::string GetValueText() const = 0;
    // The text shown for normalised value x / for the current value.
    virtual std::string GetDisplayTextFor(float x) const;
    virtual std::string GetDisplayText() const;
    virtual void SetValueText(std::string_view text) = 0;
    virtual std::string GetName() const = 0;
    virtual void SetName(std::string_view name) = 0;
    virtual DataType GetDataType() const = 0;
    // Choice list, range or file extension.
    virtual std::string GetMetaText() const = 0;
    // Value of the first / last entry of the meta text's list (a range's upper bound); 0 for
    // an empty list.
    virtual int GetListMinimum() const;
    virtual int GetListMaximum() const;
    virtual std::string GetHint() const = 0;
    virtual std::string GetFileExtension() const = 0;
    virtual bool IsFileName() const = 0;
    virtual int GetControlSetting() const { return 0; }
};

// The text of a float as features show it: "%f" with trailing zeros and a trailing point
// removed (1.5, 2).
std::string NumberText(double x);

// A named text parameter whose value lives in another object, reached through two functions.
// Sends kValueChanged after setting.
template <class Owner>
class member_parameter : public generic_parameter {
public:
    using Getter = std::string (*)(const Owner&);
    using Setter = void (*)(Owner&, const std::string&);

    member_parameter(std::string name, Owner& owner, Getter get, Setter set)
        : name_(std::move(name)), owner_(owner), get_(get), set_(set) {}

    std::string GetName() const override { return name_; }
    void SetName(std::string_view /*name*/) override {}
    std::string GetValueText() const override { return get_(owner_); }
    void SetValueText(std::string_view text) override {
        set_(owner_, std::string(text));
        Notify(param_notify::kValueChanged, param_notify::kByUser);
    }
    DataType GetDataType() const override { return PT_TEXT; }
    std::string GetUnits() const override { return {}; }
    bool IsPerPatch() const override { return false; }
    bool IsNameEditable() const override { return false; }
    bool IsValueEditable() const override { return true; }
    std::string GetMetaText() const override { return {}; }
    std::string GetHint() const override { return {}; }
    std::string GetFileExtension() const override { return {}; }
    bool IsFileName() const override { return false; }

private:
    std::string name_;
    Owner& owner_;
    Getter get_;
    Setter set_;
};

}  // namespace md
