// ui_module: the base of the GUI-side modules, which convert and route values between panel
// controls without a DSP object.
//
// A module publishes a table of named values (features); each has a typed variable here and a
// GUI-side plug on the module that carries it, so connecting the plug to another GUI-side plug
// makes the two share the value. A module may also take spare plugs ("Spare"), each with a
// variable of its own, made as the spares are connected. When a variable changes the module
// hears which one (OnValueChanged / OnSpareChanged) and writes the values that depend on it.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/control.h"
#include "document/panel_objects.h"
#include "document/simple_modules.h"
#include "parameters/features.h"

namespace md {

// One published value: name, direction, type, meta text (choice list) and extra plug flags.
struct FeatureSpec {
    const char* name;
    Direction direction;
    DataType type;
    const char* meta = "";
    int32_t extra_flags = 0;
};

// `ModuleBase` is the document class the module is stored as: CUG_ui for the logic modules,
// control_ob for the panel objects that show values.
template <class ModuleBase>
class ui_feature_module : public ModuleBase, public has_features {
public:
    ui_feature_module();
    ~ui_feature_module() override;

    std::vector<FeatureInfo> Features() const override;
    // A new module: plugs and features, and one spare plug when the module takes spares.
    void CreateFromType(Module_Info* type) override;
    // After loading: the variables take the stored values of their plugs.
    void FinishLoadedPlugs() override;
    // New spare plugs get their variables; those of spares that went are dropped.
    void OnPlugChanged(CPlug2* plug) override;
    void OnPlugAdded(CPlug2* plug) override;
    void OnFeatureChanged(generic_feature& which) final;

    // The variable of feature `index` (position in the table): one of the module's own, or
    // the one it shares (ShareValue).
    generic_feature& value(int index) const;
    // The spare plugs' variables, in plug order.
    int SpareCount() const { return static_cast<int>(spares_.size()); }
    generic_feature& spare(int k) const { return *spares_.at(static_cast<size_t>(k)).value; }

    // Typed access for the modules' rules.
    float GetFloat(int index) const;
    int32_t GetInt(int index) const;
    bool GetBool(int index) const;
    int16_t GetEnum(int index) const;
    const std::string& GetText(int index) const;
    void SetFloat(int index, float v);
    void SetInt(int index, int32_t v);
    void SetBool(int index, bool v);
    void SetEnum(int index, int16_t v);
    void SetText(int index, const std::string& v);
    bool SpareBool(int k) const;
    void SetSpareBool(int k, bool v);

    // The plug that carries feature `index`; null when there is none.
    CPlug2* PlugOfFeature(int index) const;
    // Feature `index` is a shared variable that still exists.
    bool Shares(int index) const;

    // The choice list a list feature works with: the list of the value its plug is connected
    // to, else the feature's own meta text.
    std::string ConnectedList(int index) const;

protected:
    // The table: the published features, or, for a module whose type lists GUI-side plugs,
    // those plugs by descriptor index (a DSP-side plug in the table gets no variable).
    virtual std::span<const FeatureSpec> Table() const = 0;
    virtual bool TableIsDescriptors() const { return false; }
    // Feature `index` becomes `shared` (owned elsewhere): its plug carries it and the module
    // hears of its changes. Until `shared` goes; then the module's own variable is back.
    void ShareValue(int index, generic_feature& shared);
    // The kind of spare plug the module takes; null for none.
    virtual const FeatureSpec* SpareSpec() const { return nullptr; }
    virtual void OnValueChanged(int /*index*/) {}
    virtual void OnSpareChanged(int /*k*/) {}

private:
    struct Spare {
        std::unique_ptr<generic_feature> value;  // bound to one spare plug
    };

    // Reports the changes of a shared variable as changes of feature `index`.
    class SharedWatch final : public generic_control {
    public:
        SharedWatch(ui_feature_module& owner, int index) : owner_(owner), index_(index) {}
        void Refresh() override { owner_.OnValueChanged(index_); }

    private:
        ui_feature_module& owner_;
        int index_;
    };

    std::unique_ptr<generic_feature> MakeVariable(const FeatureSpec& spec);
    void BindPlugs();
    void SyncSpares();

    std::vector<std::unique_ptr<generic_feature>> values_;
    std::vector<std::unique_ptr<SharedWatch>> shared_;  // by feature index; null when own
    std::vector<Spare> spares_;
    bool restoring_ = false;  // stored values are being put back: no rules run
};

extern template class ui_feature_module<CUG_ui>;
extern template class ui_feature_module<control_ob>;
extern template class ui_feature_module<CControl>;

// The GUI-side logic modules.
using ui_module = ui_feature_module<CUG_ui>;
// The panel objects that show GUI-side values ("Image", "List Entry2" ...).
using ui_panel_object = ui_feature_module<control_ob>;

// Guards a module's update against re-entering itself through the values it writes.
class ReentryGuard {
public:
    explicit ReentryGuard(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
    ~ReentryGuard() {
        if (entered_) busy_ = false;
    }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;
    // False when the update was already running.
    bool entered() const { return entered_; }

private:
    bool& busy_;
    bool entered_;
};

}  // namespace md
