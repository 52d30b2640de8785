// The installed catalogue as the module types see it: every unit class of the tables is named
// by a type that makes that unit and lists its plugs, and every class a type names is found.
#include "plugin/catalogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/archive.h"
#include "document/module_registry.h"
#include "engine/test_units.h"
#include "engine/ug_base.h"
#include "engine/unit_class.h"
#include "extmodule/plugin_doc.h"
#include "hostedvst/vst_plugin_doc.h"
#include "modules/catalogue.h"

namespace md {
namespace {

// Module classes first, then the plug-in layer's, in one list for the checks below.
std::vector<UnitClass> AllUnitClasses() {
    std::vector<UnitClass> all(ModuleUnitClasses().begin(), ModuleUnitClasses().end());
    all.insert(all.end(), PluginUnitClasses().begin(), PluginUnitClasses().end());
    return all;
}

// Sizes are asserted first so the loop never indexes past the shorter list; each field is checked
// apart so a failure names the plug and field.
void ExpectSamePlugs(const InterfaceList& a, const InterfaceList& b, const std::string& id) {
    ASSERT_EQ(a.size(), b.size()) << id;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name) << id << " plug " << i;
        EXPECT_EQ(a[i].direction, b[i].direction) << id << " plug " << i;
        EXPECT_EQ(a[i].data_type, b[i].data_type) << id << " plug " << i;
        EXPECT_EQ(a[i].default_value, b[i].default_value) << id << " plug " << i;
        EXPECT_EQ(a[i].meta, b[i].meta) << id << " plug " << i;
        EXPECT_EQ(a[i].flags, b[i].flags) << id << " plug " << i;
        EXPECT_EQ(a[i].hint, b[i].hint) << id << " plug " << i;
    }
}

TEST(PluginCatalogue, EachUnitClassIsNamedByTypesThatListItsPlugs) {
    const ModuleRegistry registry(ModuleRegistry::Contents::kBuiltIn);
    for (const UnitClass& c : AllUnitClasses()) {
        // Lookup by name must return this class's own factory; two classes sharing a name would
        // make one of them unreachable.
        EXPECT_EQ(FindUnitClass(c.name).make, c.make) << c.name;
        int named = 0;
        for (const auto& [id, info] : registry.modules()) {
            if (info->dsp_class() != c.name) continue;
            ++named;
            // Every type that names the class must carry the same factory as the table.
            EXPECT_EQ(info->dsp_factory(), c.make) << id;
            // Record-described types bring their own plugs; the others take the unit's.
            if ((info->flags() & module_flag::kBuiltIn) == 0) continue;
            // Made only to ask the unit which plugs it lists, to compare with those the type
            // declares.
            std::unique_ptr<ug_base> unit = info->CreateDspObject();
            ASSERT_NE(unit, nullptr) << id;
            InterfaceList listed;
            unit->ListInterface(listed);
            ExpectSamePlugs(info->plugs(), listed, id);
        }
        // A name no type gives (a misspelling) would leave the type it was meant for without
        // its unit.
        EXPECT_GT(named, 0) << c.name << " is named by no module type";
    }
}

TEST(PluginCatalogue, EveryDocumentClassATypeNamesIsFound) {
    const ModuleRegistry registry(ModuleRegistry::Contents::kBuiltIn);
    for (const auto& [id, info] : registry.modules()) {
        // Each type's document class name must resolve, and the type must hold the very factory
        // found.
        const DocFactory factory = FindDocFactory(info->doc_class());
        EXPECT_NE(factory, nullptr) << id << ": " << info->doc_class();
        EXPECT_EQ(info->doc_factory(), factory) << id;
    }
}

TEST(PluginCatalogue, TheUpperLayersDocumentClassesAreInstalled) {
    struct Case {
        const char* name;
        const SerialClass* serial;
    };
    // Each name paired with the serial class that its created object must report.
    const Case cases[] = {
        {"CPlugin", &CPlugin::kClass},
        {"CPlugin2", &CPlugin2::kClass},
        {"Ctl_VST_Plugin", &Ctl_VST_Plugin::kClass},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindSerialClass(c.name), c.serial) << c.name;
        const DocFactory make = FindDocFactory(c.name);
        ASSERT_NE(make, nullptr) << c.name;
        // Built for the "Plugin" module type; the runtime class must match, so the factory
        // registered under the name makes that class and not another.
        const std::unique_ptr<CDocOb> o = make(Registry().FindModule("Plugin"));
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_EQ(&o->GetRuntimeClass(), c.serial) << c.name;
    }
}

TEST(PluginCatalogue, IsSealedOnceTypesAreBuilt) {
    // Building the types seals the class tables.
    Registry();
    EXPECT_TRUE(Classes().sealed());
    EXPECT_NO_THROW(InstallPluginCatalogue());  // installing again is harmless
    const UnitClass late[] = {UnitClassOf<test::Gain>("ug_test_late")};
    // Once sealed, a new unit class is refused with logic_error and its name stays unknown.
    EXPECT_THROW(Classes().InstallUnitClasses(late), std::logic_error);
    EXPECT_EQ(FindDspFactory("ug_test_late"), nullptr);
}

}  // namespace
}  // namespace md
