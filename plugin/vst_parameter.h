// Host parameters: one object per host parameter index, wrapping either a parameter object
// of the patch container (param_info: a panel control placed there) or a patch parameter of
// the patch memory (param_info_new).
//
// Threads: the host may call SetValueFromEngine and GetValue on any thread, its audio thread
// included; ApplyPending runs on the audio thread; everything else on the thread that holds
// the effect's document lock (MdVst). A value set without the document touches neither the
// engine nor the document there: it waits in the parameter until the audio thread hands it to
// the running engine (ApplyPending) and a holder of the document lock writes it into the
// document (ApplyToDocument), so it is neither lost while no engine runs nor applied to an
// engine being torn down.
#pragma once

#include <atomic>
#include <string>

#include "parameters/features.h"
#include "parameters/notifier.h"

namespace md {

class CControl;
class MdVst;
class PatchParameter_base;
class generic_parameter;

class vst_parameter {
public:
    virtual ~vst_parameter() = default;

    virtual std::string Name() const = 0;
    virtual std::string Display() const = 0;
    virtual std::string Label() const = 0;
    // The cached normalised value (0..1). Any thread.
    float GetValue() const { return cached_.load(std::memory_order_relaxed); }
    // The host set a value with the document lock held: it goes through the document.
    virtual void SetValue(float value) = 0;
    // The host set a value without the document (usually on its audio thread): it waits for
    // the engine and the document (see above). Any thread; lock-free.
    void SetValueFromEngine(float value);
    virtual bool IsAutomatable() const = 0;
    // Changes are always reported to the host; also the first key of the list's order.
    virtual bool GroupKey() const = 0;
    // Audio thread, at the start of a process call: a value set on the engine path reaches
    // the engine.
    void ApplyPending();
    // Document lock held: a value set on the engine path reaches the document (without being
    // reported back to the host).
    void ApplyToDocument();
    // Remembers the effect and the index, starts watching and takes the current value.
    virtual void Attach(MdVst& effect, int index) = 0;

    int index() const { return index_; }

protected:
    void set_cached(float v) { cached_.store(v, std::memory_order_relaxed); }
    // Document lock held: the document's value becomes the cached one, unless the host set a
    // value without the document that has not reached it yet (that one is newer, and
    // ApplyToDocument writes it there). True when taken.
    bool TakeDocumentValue(float value);
    // Reports a change to the host as automation of this index.
    void ReportToHost(float value) const;
    // Hands a value to the running engine. Audio thread.
    virtual void ApplyToEngine(float value) = 0;
    // The value waits for the next process call (and the effect knows that one does).
    void MarkEnginePending();

    MdVst* effect_ = nullptr;
    int index_ = -1;

private:
    std::atomic<float> cached_{0.0f};
    std::atomic<bool> engine_pending_{false};
    std::atomic<bool> document_pending_{false};
};

// A parameter object of the patch container (a panel control, or another document parameter
// placed there).
class param_info : public Notifiable, public vst_parameter {
public:
    explicit param_info(generic_parameter& wrapped);
    ~param_info() override;

    std::string Name() const override;
    std::string Display() const override;
    std::string Label() const override;
    void SetValue(float value) override;
    bool IsAutomatable() const override;
    bool GroupKey() const override;
    void Attach(MdVst& effect, int index) override;

    void OnNotify(Notifier& sender, int code, int argument) override;
    generic_parameter* wrapped() const { return wrapped_; }

private:
    // A panel control whose unit is a control module gets the value directly.
    void ApplyToEngine(float value) override;

    generic_parameter* wrapped_;  // null once the parameter is gone
    CControl* control_;           // the same object when it is a panel control, else null
    bool host_setting_ = false;   // true only while SetValue applies a host value
};

// A patch parameter of the patch memory, seen through its control side (the variable panel
// controls watch too).
class param_info_new : public vst_parameter, public generic_control {
public:
    explicit param_info_new(PatchParameter_base& wrapped);
    ~param_info_new() override;
    using generic_control::Attach;

    std::string Name() const override;
    std::string Display() const override;
    std::string Label() const override { return {}; }
    void SetValue(float value) override;
    bool IsAutomatable() const override { return true; }
    bool GroupKey() const override { return false; }
    void Attach(MdVst& effect, int index) override;

    // generic_control: the control side changed.
    void Refresh() override;

private:
    // The DSP-side patch parameter takes the value.
    void ApplyToEngine(float value) override;

    PatchParameter_base& wrapped_;
    bool host_setting_ = false;
};

// The normalised (0..1) value of a patch parameter's control side: a float across its range,
// a list by the position of its choice; 0 for a text.
float NormalisedValue(const generic_feature& control_side);
// Sets the control side from a normalised value (the inverse mapping; a list takes the
// choice whose share of 0..1 holds x).
void SetNormalisedValue(generic_feature& control_side, float x);

}  // namespace md
