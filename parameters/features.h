// Features and controls: the typed values of the GUI side and what watches them.
//
// A feature (a variable) holds one value and the controls attached to it; when the value
// changes every control is asked to refresh. Widgets, GUI-side modules and the plugs that
// carry a feature are controls. Either side may be destroyed first: the other detaches.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "parameters/notifier.h"

namespace md {

// Meta data of the typed values.
struct MetaData_none {};
struct MetaData_enum {
    std::string list;  // the choice list
};
struct MetaData_float {
    int32_t lo = 0;  // the range
    int32_t hi = 10;
};
struct MetaData_filename {
    std::string extension;
};

class generic_control;

class generic_feature {
public:
    generic_feature() = default;
    // Detaches every control still attached.
    virtual ~generic_feature();
    generic_feature(const generic_feature&) = delete;
    generic_feature& operator=(const generic_feature&) = delete;

    // Registers a control at the tail; controls call it from their Attach.
    virtual void AttachControl(generic_control& c);
    void DetachControl(generic_control& c);
    size_t ControlCount() const { return controls_.size(); }
    // Asks every attached control to refresh, in attach order.
    virtual void Notify();

    // The value as a parameter shows it: a float as NumberText, a text unchanged, lists,
    // bools and integers as decimals.
    virtual std::string ValueText() const = 0;
    // Converts the text to the value's type and sets it (controls are told when it differs).
    virtual void SetValueFromText(std::string_view text) = 0;
    // Takes the value of `other` (two features that share a value through a connection): as
    // it is when both have the same type, else through its text.
    virtual void AssignFrom(const generic_feature& other) { SetValueFromText(other.ValueText()); }

private:
    pointer_list<generic_control> controls_;
};

class generic_control {
public:
    generic_control() = default;
    virtual ~generic_control();
    generic_control(const generic_control&) = delete;
    generic_control& operator=(const generic_control&) = delete;

    // Detaches from any feature, then attaches to `f`; false when this control can't watch it.
    virtual bool Attach(generic_feature& f);
    virtual void Detach();
    bool IsAttached() const { return feature_ != nullptr; }
    generic_feature* feature() const { return feature_; }
    // The feature's value changed.
    virtual void Refresh() = 0;

private:
    generic_feature* feature_ = nullptr;
};

// The owner of addin variables (a GUI-side module, an adapter): told which one changed.
class has_features {
public:
    virtual ~has_features() = default;
    virtual void OnFeatureChanged(generic_feature& which) = 0;
};

// Conversions between the value types and their texts.
std::string FeatureText(bool v);
std::string FeatureText(int16_t v);
std::string FeatureText(int32_t v);
std::string FeatureText(float v);
std::string FeatureText(const std::string& v);
void FeatureFromText(std::string_view text, bool& out);
void FeatureFromText(std::string_view text, int16_t& out);  // saturates to 16 bits
void FeatureFromText(std::string_view text, int32_t& out);
void FeatureFromText(std::string_view text, float& out);
void FeatureFromText(std::string_view text, std::string& out);

template <class T, class M>
class variable_base : public generic_feature {
public:
    // Stores and tells the controls, only when `v` differs from the value.
    virtual void set(const T& v) = 0;
    // Stores without telling anyone.
    virtual void set_silently(const T& v) = 0;
    virtual const T& get() const = 0;
    virtual T* address() = 0;
    virtual const M& meta_data() const = 0;

    std::string ValueText() const override { return FeatureText(get()); }
    void SetValueFromText(std::string_view text) override {
        T v{};
        FeatureFromText(text, v);
        set(v);
    }
    void AssignFrom(const generic_feature& other) override {
        if (auto* same = dynamic_cast<const variable_base*>(&other)) {
            set(same->get());
        } else {
            generic_feature::AssignFrom(other);
        }
    }
};

template <class T, class M>
class variable : public variable_base<T, M> {
public:
    variable() = default;
    explicit variable(T initial, M meta = {})
        : value_(std::move(initial)), meta_(std::move(meta)) {}

    void set(const T& v) override {
        if (v == value_) return;
        value_ = v;
        this->Notify();
    }
    void set_silently(const T& v) override { value_ = v; }
    const T& get() const override { return value_; }
    T* address() override { return &value_; }
    const M& meta_data() const override { return meta_; }
    void set_meta_data(M meta) { meta_ = std::move(meta); }

private:
    T value_{};
    M meta_{};
};

// A variable of a has_features owner: after its controls, the owner hears of the change.
template <class T, class M>
class variable_addin : public variable<T, M> {
public:
    explicit variable_addin(has_features& owner, T initial = {}, M meta = {})
        : variable<T, M>(std::move(initial), std::move(meta)), owner_(owner) {}

    void Notify() override {
        variable<T, M>::Notify();
        owner_.OnFeatureChanged(*this);
    }

private:
    has_features& owner_;
};

// A read-only variable: set does nothing.
template <class T, class M>
class variable_dummy : public variable<T, M> {
public:
    using variable<T, M>::variable;
    void set(const T& /*v*/) override {}
};

// A control bound to a variable of its own value and meta-data types. Unattached (or after
// a failed attach) it is bound to a placeholder of its type, so get and set always work.
template <class T, class M>
class control_std : public generic_control {
public:
    control_std() = default;

    // Refuses a feature of another type and stays on the placeholder; otherwise registers and
    // reads the value at once (Refresh).
    bool Attach(generic_feature& f) override {
        Detach();
        auto* v = dynamic_cast<variable_base<T, M>*>(&f);
        if (v == nullptr) return false;
        generic_control::Attach(f);
        bound_ = v;
        Refresh();
        return true;
    }
    void Detach() override {
        generic_control::Detach();
        bound_ = &placeholder_;
    }
    void Refresh() override {}

    const T& get() const { return bound_->get(); }
    void set(const T& v) { bound_->set(v); }
    variable_base<T, M>& bound() const { return *bound_; }

private:
    variable<T, M> placeholder_;
    variable_base<T, M>* bound_ = &placeholder_;
};

// A variable that mirrors another: setting it sets the watched one, and a change of the
// watched one becomes its own value and is passed to its own controls.
template <class T, class M>
class control_relay : public variable<T, M>, public control_std<T, M> {
public:
    control_relay() = default;

    void set(const T& v) override {
        if (control_std<T, M>::IsAttached()) {
            control_std<T, M>::set(v);  // comes back through Refresh
        } else {
            variable<T, M>::set(v);
        }
    }
    const T& get() const override { return variable<T, M>::get(); }

    // The watched variable changed.
    void Refresh() override {
        variable<T, M>::set_silently(control_std<T, M>::get());
        generic_feature::Notify();
    }
    // Own controls first, then the watched variable takes the value.
    void Notify() override {
        generic_feature::Notify();
        control_std<T, M>::set(variable<T, M>::get());
    }
};

// The link of a plug to the feature it carries: hears of its changes (so the plug can pass
// them on) and of its end.
class feature_link final : public generic_control {
public:
    using Listener = void (*)(void* context);
    feature_link() = default;
    feature_link(Listener on_change, void* context) : on_change_(on_change), context_(context) {}
    void Refresh() override {
        if (on_change_ != nullptr) on_change_(context_);
    }

private:
    Listener on_change_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace md
