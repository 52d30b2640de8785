// The class catalogue on catalogues of their own: what is installed is found, tables are
// taken whole or not at all, and a sealed catalogue takes nothing new.
#include "document/class_catalogue.h"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "document/archive.h"
#include "document/container.h"
#include "document/doc_factories.h"
#include "engine/test_units.h"
#include "engine/unit_class.h"

namespace md {
namespace {

// Two unit classes built from the test units under distinct names. kUnits is the table most tests
// install, and a span of its first entry alone installs only the gain class.
constexpr UnitClass kGain = UnitClassOf<test::Gain>("ug_test_gain");
constexpr UnitClass kRamp = UnitClassOf<test::Ramp>("ug_test_ramp");
constexpr UnitClass kUnits[] = {kGain, kRamp};

// A fresh catalogue already answers for document factories and serial classes such as "CUG" and
// "CContainer", but knows no unit class until a table is installed. An unknown unit name yields a
// class whose make is null, which is how every miss is checked here.
TEST(ClassCatalogue, FindsItsOwnClassesAndWhatWasInstalled) {
    ClassCatalogue catalogue;
    EXPECT_EQ(catalogue.FindUnitClass("ug_test_gain").make, nullptr);
    EXPECT_NE(catalogue.FindDocFactory("CUG"), nullptr);
    EXPECT_NE(catalogue.FindDocFactory("CContainer"), nullptr);
    EXPECT_EQ(catalogue.FindDocFactory("CNoSuchClass"), nullptr);
    EXPECT_EQ(catalogue.FindSerialClass("CUG"), &CUG::kClass);
    EXPECT_EQ(catalogue.FindSerialClass("CNoSuchClass"), nullptr);

    // After installing both entries, each is found by its exact name. "ug_test" is a prefix of
    // both names and still finds nothing, and the empty name finds nothing.
    catalogue.InstallUnitClasses(kUnits);
    const UnitClass gain = catalogue.FindUnitClass("ug_test_gain");
    EXPECT_EQ(gain.make, kGain.make);
    EXPECT_EQ(gain.list_plugs, kGain.list_plugs);
    EXPECT_EQ(catalogue.FindUnitClass("ug_test_ramp").make, kRamp.make);
    EXPECT_EQ(catalogue.FindUnitClass("ug_test").make, nullptr);  // whole names only
    EXPECT_EQ(catalogue.FindUnitClass("").make, nullptr);
}

// Entries identical to ones already installed are accepted even after Seal. This covers the whole
// table, a one-entry span of it, the catalogue's own CUG document class and its own serial class.
// The gain lookup still returns the first factory.
TEST(ClassCatalogue, InstallingATableAgainChangesNothing) {
    ClassCatalogue catalogue;
    catalogue.InstallUnitClasses(kUnits);
    catalogue.Seal();
    EXPECT_NO_THROW(catalogue.InstallUnitClasses(kUnits));
    EXPECT_NO_THROW(catalogue.InstallUnitClasses(std::span(kUnits, 1)));
    const DocClass own[] = {DocClassOf<CUG>("CUG")};
    EXPECT_NO_THROW(catalogue.InstallDocClasses(own));
    const SerialClass* const serial[] = {&CUG::kClass};
    EXPECT_NO_THROW(catalogue.InstallSerialClasses(serial));
    EXPECT_EQ(catalogue.FindUnitClass("ug_test_gain").make, kGain.make);
}

// Seal throws logic_error on a catalogue with no unit classes and leaves it unsealed, so unit
// classes must be installed first. Once it is sealed, new unit classes and new document classes
// throw and are not found, but a new serial class is still accepted.
TEST(ClassCatalogue, SealingNeedsUnitClassesAndShutsOutNewOnes) {
    ClassCatalogue catalogue;
    EXPECT_FALSE(catalogue.sealed());
    EXPECT_THROW(catalogue.Seal(), std::logic_error);  // the entry point installed nothing
    EXPECT_FALSE(catalogue.sealed());

    catalogue.InstallUnitClasses(std::span(kUnits, 1));
    catalogue.Seal();
    EXPECT_TRUE(catalogue.sealed());
    EXPECT_THROW(catalogue.InstallUnitClasses(kUnits), std::logic_error);
    EXPECT_EQ(catalogue.FindUnitClass("ug_test_ramp").make, nullptr);
    const DocClass late[] = {DocClassOf<CUG>("CLateClass")};
    EXPECT_THROW(catalogue.InstallDocClasses(late), std::logic_error);
    EXPECT_EQ(catalogue.FindDocFactory("CLateClass"), nullptr);
    // Serialisable classes are only looked up, never built into types: they may come late.
    const SerialClass* const serial[] = {&CContainer::kClass};
    EXPECT_NO_THROW(catalogue.InstallSerialClasses(serial));
}

// Each unit table pairs a valid ramp entry with a bad one and is installed over a catalogue that
// already holds the gain class. After the throw, ramp must be absent and gain unchanged, which
// shows the whole table is checked before any entry goes in.
TEST(ClassCatalogue, RefusesATableWithABadEntryWhole) {
    // Each table starts with a good entry, which must not be installed either.
    const UnitClass other_gain{"ug_test_gain", kRamp.make, kRamp.list_plugs};
    const UnitClass no_lister{"ug_test_x", kGain.make, nullptr};
    const UnitClass no_factory{"ug_test_x", nullptr, kGain.list_plugs};
    const UnitClass no_name{"", kGain.make, kGain.list_plugs};
    const UnitClass twice_other{"ug_test_ramp", kGain.make, kGain.list_plugs};
    // other_gain reuses the installed "ug_test_gain" name with ramp's functions. twice_other
    // repeats "ug_test_ramp" within the same table with different functions. The remaining entries
    // each lack a plug lister, a factory or a name.
    const std::vector<std::pair<const char*, std::vector<UnitClass>>> unit_tables = {
        {"name taken by another class", {kRamp, other_gain}},
        {"two classes of one name in one table", {kRamp, twice_other}},
        {"no plug lister", {kRamp, no_lister}},
        {"no factory", {kRamp, no_factory}},
        {"no name", {kRamp, no_name}},
    };
    for (const auto& [what, table] : unit_tables) {
        ClassCatalogue catalogue;
        const UnitClass gain[] = {kGain};
        catalogue.InstallUnitClasses(gain);
        EXPECT_THROW(catalogue.InstallUnitClasses(table), std::logic_error) << what;
        EXPECT_EQ(catalogue.FindUnitClass("ug_test_ramp").make, nullptr) << what;
        EXPECT_EQ(catalogue.FindUnitClass("ug_test_gain").make, kGain.make) << what;
    }

    // Document classes follow the same whole-table rule. "CUG" already names a built-in factory,
    // so "CNew" is refused along with it, and "CUG" still maps to the same factory that the free
    // FindDocFactory returns.
    ClassCatalogue catalogue;
    const DocClass own_name[] = {DocClassOf<CContainer>("CNew"), DocClassOf<CContainer>("CUG")};
    EXPECT_THROW(catalogue.InstallDocClasses(own_name), std::logic_error);
    EXPECT_EQ(catalogue.FindDocFactory("CNew"), nullptr);
    EXPECT_EQ(catalogue.FindDocFactory("CUG"), FindDocFactory("CUG"));

    // Serial entries that point to the very class objects already known are accepted. A different
    // object that claims the name "CUG" throws, and the lookup keeps returning CUG::kClass.
    const SerialClass* const serial_own_name[] = {&CContainer::kClass, &CUG::kClass};
    EXPECT_NO_THROW(catalogue.InstallSerialClasses(serial_own_name));  // the same classes
    static const SerialClass impostor{"CUG", 1, false, nullptr, nullptr};
    const SerialClass* const serial_taken[] = {&impostor};
    EXPECT_THROW(catalogue.InstallSerialClasses(serial_taken), std::logic_error);
    EXPECT_EQ(catalogue.FindSerialClass("CUG"), &CUG::kClass);
}

}  // namespace
}  // namespace md
