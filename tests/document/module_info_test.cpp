/*
 * Checks how Module_Info is built and queried. A type given a unit class makes one temporary
 * ListingUnit, copies the plugs it lists and destroys it. A type without a unit class has no plugs
 * and no DSP object. The positional constructor adds 0x1000 to the given flags, with or without a
 * unit class, while ModuleInfoFields are stored unchanged. Display names are read through the
 * process-wide Registry(), and Module_Info2 is checked to route CreateVisual to the factory it was
 * given.
 */
#include "document/module_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "document/module_registry.h"
#include "engine/ug_base.h"
#include "engine/unit_class.h"

namespace md {
namespace {

// A unit that lists one audio input, one output and one parameter, and counts its instances.
class ListingUnit : public ug_base {
public:
    // Both counters are static and shared by every test, so a test resets made before counting;
    // alive is back to 0 once every unit made has been destroyed.
    static inline int alive = 0;
    static inline int made = 0;

    ListingUnit() {
        ++alive;
        ++made;
    }
    ~ListingUnit() override { --alive; }

    // Gives the factory a fresh unit of the same class; CreateDspObject is expected to return one
    // of these.
    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<ListingUnit>();
    }
    // Adds three entries in an order the tests index as 0, 1 and 2. The audio input carries the
    // default "5" and the output has none. The enum parameter binds no variable, but it points its
    // parameter at mode, with the list "Lin,Exp" and the hint "curve".
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&in, DR_IN, PT_AUDIO, "Signal In", "5"));
        list.push_back(InterfaceObject::Make(&out, DR_OUT, PT_AUDIO, "Signal Out"));
        list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Mode", "0", "Lin,Exp",
                                             0, "curve", &mode));
    }

    // The addresses listed point into this unit, which is why the registry's copies must not keep
    // them once the unit is destroyed.
    float* in = nullptr;
    float* out = nullptr;
    int16_t mode = 0;
};

// Pairs the name "ug_listing" with this class, so Module_Info can both make units of it and list
// their plugs.
constexpr UnitClass kListingUnit = UnitClassOf<ListingUnit>("ug_listing");

TEST(ModuleInfoConstruction, BuiltInTypesTakeTheirPlugsFromATemporaryUnit) {
    // The counter is static and keeps its value across tests, so it is reset before this count.
    ListingUnit::made = 0;
    const Module_Info info("Test Unit", "", 0, 0, nullptr, kListingUnit, 0x0100, 7, "",
                           "ug_listing");
    EXPECT_EQ(ListingUnit::made, 1);
    EXPECT_EQ(ListingUnit::alive, 0);  // the unit is gone again
    // 0x0100 was passed; the positional constructor adds 0x1000, giving 0x1100.
    EXPECT_EQ(info.flags(), 0x1100);
    EXPECT_EQ(info.legacy_number(), 7);
    EXPECT_EQ(info.doc_class(), "CUG");
    ASSERT_EQ(info.plugs().size(), 3u);
    EXPECT_EQ(info.plugs()[0].name, "Signal In");
    // Only the audio input gets 0x0001; the audio output below keeps 0.
    EXPECT_EQ(info.plugs()[0].flags, 0x0001);
    EXPECT_EQ(info.plugs()[0].default_value, "5");
    EXPECT_EQ(info.plugs()[1].flags, 0);
    EXPECT_EQ(info.plugs()[2].direction, DR_PARAMETER);
    EXPECT_EQ(info.plugs()[2].hint, "curve");
    for (const InterfaceObject& plug : info.plugs()) {
        // The registry's copy binds nothing: the unit the addresses pointed into is gone.
        EXPECT_EQ(plug.variable, nullptr) << plug.name;
        EXPECT_EQ(plug.parameter_variable, nullptr) << plug.name;
    }
}

TEST(ModuleInfoConstruction, CreateDspObjectUsesTheFactory) {
    Module_Info with_unit("Test Unit", "", 0, 0, nullptr, kListingUnit, 0, -1);
    std::unique_ptr<ug_base> unit = with_unit.CreateDspObject();
    EXPECT_NE(dynamic_cast<ListingUnit*>(unit.get()), nullptr);
    unit.reset();

    // An empty UnitClass gives no factory: no object and no plugs. The flags still gain 0x1000, so
    // 0x0080 becomes 0x1080.
    Module_Info without_unit("Panel Only", "", 0, 0, nullptr, UnitClass{}, 0x0080, -1);
    EXPECT_EQ(without_unit.CreateDspObject(), nullptr);
    EXPECT_TRUE(without_unit.plugs().empty());
    EXPECT_EQ(without_unit.flags(), 0x1080);

    // A factory without a way to list the plugs would leave the type without them.
    const UnitClass no_lister{"ug_listing", kListingUnit.make, nullptr};
    // The constructor refuses this with logic_error instead of registering a type that would have
    // no plugs.
    EXPECT_THROW(Module_Info("Test Unit", "", 0, 0, nullptr, no_lister, 0, -1), std::logic_error);
}

TEST(ModuleInfoConstruction, FieldsAreStoredAsGiven) {
    // Building from ModuleInfoFields skips the unit class altogether: the flags stay 0x0100 with
    // no 0x1000 added, and legacy_number defaults to -1.
    ModuleInfoFields fields;
    fields.id = "Stored";
    fields.flags = 0x0100;
    fields.plugs.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_FLOAT, "Value Out"));
    const Module_Info info(std::move(fields));
    EXPECT_EQ(info.flags(), 0x0100);
    EXPECT_EQ(info.legacy_number(), -1);
    EXPECT_EQ(info.plugs().size(), 1u);
}

TEST(ModuleInfoDisplayName, ComesFromTheStringTable) {
    // Each id is looked up in the shared registry, so these pairs depend on the built-in table and
    // the string table it reads; an empty name means the lookup found no text.
    const std::pair<const char*, const char*> cases[] = {
        {"ADSR", "ADSR"},
        {"VST Input", "VST Input"},
        {"Phase Dist Osc", "Phase Dist Osc"},
        {"Oscillator", "Oscillator"},
        {"Slider", "Slider"},    // name number 0: the id
        {"Drum Sequencer", ""},  // 446 has no text in the table
        {"Trigger to MIDI", ""},
    };
    for (const auto& [id, name] : cases) {
        const Module_Info* info = Registry().FindModule(id);
        ASSERT_NE(info, nullptr) << id;
        EXPECT_EQ(info->GetDisplayName(), name) << id;
    }
    // Built directly with name number 32820, the type shows that string-table entry instead of its
    // id "Odd".
    const Module_Info group_as_name("Odd", "", 32820, 0, nullptr, UnitClass{}, 0, -1);
    EXPECT_EQ(group_as_name.GetDisplayName(), "Waveform");
}

// Set by RecordVisualRequest so the test can see which type the factory was called with; the test
// resets it before the call.
Module_Info* visual_asked_for = nullptr;

// Returns an empty VisualObPtr; the test checks only that the call happened and with which type.
VisualObPtr RecordVisualRequest(Module_Info* type) {
    visual_asked_for = type;
    return VisualObPtr(nullptr, nullptr);
}

TEST(ModuleInfoVisual, Module_Info2CallsItsFactory) {
    Module_Info2 info("Custom", "", 0, 0, nullptr, UnitClass{}, &RecordVisualRequest, 0x2080, -1);
    // Calling through a Module_Info reference checks that CreateVisual reaches Module_Info2's
    // factory.
    Module_Info& base = info;
    visual_asked_for = nullptr;
    base.CreateVisual();
    EXPECT_EQ(visual_asked_for, &info);
    // 0x2080 was given, and 0x1000 is added as with the other types built by the positional
    // constructor.
    EXPECT_EQ(info.flags(), 0x3080);
}

}  // namespace
}  // namespace md
