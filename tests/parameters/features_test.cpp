// Typed GUI-side values and their controls: change-only notification, typed attach with its
// placeholder, either side going first, owners of addin variables, read-only and relayed
// variables.
#include "parameters/features.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace md {
namespace {

using FloatVar = variable<float, MetaData_float>;
using ListVar = variable<int16_t, MetaData_enum>;

// A control that records the value it reads on every refresh.
template <class T, class M>
struct Seen : control_std<T, M> {
    // Each Refresh appends what get() returns at that moment, so the vector gives both the number
    // of refreshes and the value each one saw.
    std::vector<T> values;
    void Refresh() override { values.push_back(this->get()); }
};
using SeenFloat = Seen<float, MetaData_float>;

// Setting the value it already holds (1.0) refreshes nothing; a real change refreshes the controls
// in the order they were attached; set_silently stores 3.0 without any refresh.
TEST(Variable, TellsItsControlsInOrderOnlyWhenTheValueChanges) {
    FloatVar v(1.0f);
    std::vector<int> order;
    // Each Tagged only appends its tag to the shared vector, so the vector shows the order in
    // which the variable refreshed its controls.
    struct Tagged : generic_control {
        Tagged(int tag, std::vector<int>& order) : tag(tag), order(order) {}
        void Refresh() override { order.push_back(tag); }
        int tag;
        std::vector<int>& order;
    } first(1, order), second(2, order);
    first.Attach(v);
    second.Attach(v);

    v.set(1.0f);
    EXPECT_TRUE(order.empty());
    v.set(2.0f);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    v.set_silently(3.0f);
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(v.get(), 3.0f);
}

TEST(ControlStd, RefusesAFeatureOfAnotherTypeAndStaysOnItsPlaceholder) {
    ListVar list(int16_t{4});
    SeenFloat c;
    // A float control can't attach to an int16_t list variable: Attach returns false, the list
    // gains no control, and later reads and writes use the control's own placeholder value, with
    // no Refresh.
    EXPECT_FALSE(c.Attach(list));
    EXPECT_FALSE(c.IsAttached());
    EXPECT_EQ(list.ControlCount(), 0u);
    c.set(5.0f);  // goes to the placeholder
    EXPECT_EQ(c.get(), 5.0f);
    EXPECT_EQ(list.get(), 4);
    EXPECT_TRUE(c.values.empty());

    FloatVar v(0.5f);
    // A successful Attach refreshes at once, then a set through the control writes the variable
    // and refreshes again, giving two recorded values.
    EXPECT_TRUE(c.Attach(v));
    EXPECT_EQ(c.values, std::vector<float>{0.5f}) << "reads the value at once";
    c.set(0.75f);
    EXPECT_EQ(v.get(), 0.75f);
    EXPECT_EQ(c.values, (std::vector<float>{0.5f, 0.75f}));
}

TEST(ControlStd, EitherSideMayGoFirst) {
    SeenFloat c;
    {
        // The variable is destroyed at the end of this block while the control lives on, so
        // afterwards the control must report itself detached.
        FloatVar v(2.0f);
        c.Attach(v);
    }
    EXPECT_FALSE(c.IsAttached());
    c.set(1.0f);  // on the placeholder again, not the freed variable
    EXPECT_EQ(c.get(), 1.0f);

    FloatVar v(0.0f);
    {
        // Here the control dies first; the variable's count drops back to zero, so the later set
        // refreshes no destroyed control.
        SeenFloat gone;
        gone.Attach(v);
        EXPECT_EQ(v.ControlCount(), 1u);
    }
    EXPECT_EQ(v.ControlCount(), 0u);
    v.set(9.0f);
}

TEST(VariableAddin, TellsItsOwnerAfterItsControls) {
    std::vector<std::string> log;
    struct Owner : has_features {
        explicit Owner(std::vector<std::string>& log) : log(log) {}
        void OnFeatureChanged(generic_feature& which) override {
            log.push_back("owner:" + which.ValueText());
        }
        std::vector<std::string>& log;
    } owner(log);
    variable_addin<std::string, MetaData_filename> v(owner, "a.wav", {"wav"});
    struct Logging : control_std<std::string, MetaData_filename> {
        explicit Logging(std::vector<std::string>& log) : log(log) {}
        void Refresh() override { log.push_back("control:" + get()); }
        std::vector<std::string>& log;
    } control(log);
    control.Attach(v);
    // Attach already refreshed the control once, logging "control:a.wav", so the log is cleared to
    // keep only what the set causes.
    log.clear();

    v.set("b.wav");
    EXPECT_EQ(log, (std::vector<std::string>{"control:b.wav", "owner:b.wav"}));
    // The meta data comes from the {"wav"} argument given to the constructor.
    EXPECT_EQ(v.meta_data().extension, "wav");
}

TEST(VariableDummy, IgnoresSet) {
    variable_dummy<bool, MetaData_none> v(true);
    // After this set, get still returns the constructed true.
    v.set(false);
    EXPECT_TRUE(v.get());
}

TEST(ControlRelay, PassesValuesBothWays) {
    FloatVar watched(1.0f);
    control_relay<float, MetaData_float> relay;
    SeenFloat widget;
    ASSERT_TRUE(relay.Attach(watched));
    // The chain is watched, relay, widget: the relay is a control of the watched variable and the
    // widget a control of the relay, so a change at either end travels through the relay.
    widget.Attach(relay);
    EXPECT_EQ(relay.get(), 1.0f);

    watched.set(2.0f);
    EXPECT_EQ(relay.get(), 2.0f);
    EXPECT_EQ(widget.values.back(), 2.0f);

    widget.set(3.0f);  // the widget sets the relay, which sets the watched variable
    EXPECT_EQ(watched.get(), 3.0f);
    EXPECT_EQ(relay.get(), 3.0f);

    relay.set_silently(4.0f);
    relay.Notify();  // its controls first, then the watched variable takes the value
    EXPECT_EQ(widget.values.back(), 4.0f);
    EXPECT_EQ(watched.get(), 4.0f);
}

TEST(FeatureText, ConvertsByValueType) {
    // Floats and booleans turn into their number text; a list variable reads its text as a number
    // and, being int16_t, can hold 40000 only as 32767.
    EXPECT_EQ(FloatVar(1.5f).ValueText(), "1.5");
    EXPECT_EQ((variable<bool, MetaData_none>(true).ValueText()), "1");
    ListVar list;
    list.SetValueFromText("40000");  // saturates to 16 bits
    EXPECT_EQ(list.get(), 32767);
    variable<int32_t, MetaData_none> number;
    number.SetValueFromText("-12");
    EXPECT_EQ(number.ValueText(), "-12");
}

}  // namespace
}  // namespace md
